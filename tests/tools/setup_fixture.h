// The setup program's tests: a LORD directory and a module directory in a
// fresh directory, and a view of every file there.
#pragma once

#include "tests/tools/tool_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "setup/setup.h"

// A LORD directory "lord/" holding 3rdparty.dat, a module directory "oqua/"
// holding the program oqua, the setup program run from the module directory.
class Setup : public ToolRun {
  protected:
    void SetUp() override
    {
        ToolRun::SetUp();
        set_file_failure(setup_file_failure);
        setup_state = SetupState{};
        lord = dir + "lord/";
        oqua = dir + "oqua/";
        mkdir(lord.c_str(), 0700);
        mkdir(oqua.c_str(), 0700);
        if (chdir(oqua.c_str()) != 0)
            throw std::runtime_error("cannot enter " + oqua);
        write_file(lord + "3rdparty.dat", host_list);
        write_file(oqua + "oqua", "#!/bin/sh\n");
        chmod((oqua + "oqua").c_str(), 0755);
    }

    /* The configuration keys followed by more. */
    std::string configured(const std::string& keys) const { return "c" + lord + "\r" + oqua + "\r\r" + keys; }

    std::string entry() const { return oqua + "oqua * " + lord + "\r\n`!O`3quarine\r\n"; }

    std::string lord, oqua;
    const std::string host_list = "`!L`2ord's Inn\r\nINN.EXE * \r\n`!G`3oblin Cave\r\n";
};

/* Every file under root with its bytes (directories as empty names ending in '/'), to show that nothing was written. */
inline std::map<std::string, std::string> files_under(const std::string& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::string path = entry.path().string();
        files[entry.is_directory() ? path + "/" : path] = entry.is_regular_file() ? read_file(path) : "";
    }
    return files;
}
