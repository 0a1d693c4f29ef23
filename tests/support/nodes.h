// Several nodes at once: each node a child process of the test, working on
// the same directories as the copies of oqua on a busy board would.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

/* Runs node_work(node) for nodes 0 to nodes - 1 side by side; each must end with 0, and a throw ends it with 1. */
inline void run_nodes_at_once(int nodes, const std::function<int(int node)>& node_work)
{
    std::vector<pid_t> children;
    for (int node = 0; node < nodes; node++) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int code = 1;
            try {
                code = node_work(node);
            } catch (...) {
                code = 1;
            }
            _exit(code);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}
