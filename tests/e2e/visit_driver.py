"""Scripted visits driven by what the caller is sent.

A script is a list of steps: a text to wait for, then the keys to type. The
texts are matched in the caller's output with the colour and cursor
sequences taken out, one after the other, so a script follows the visit
screen by screen without rendering it. A "<More>" page pause is answered
with a blank wherever it comes.

`PipeVisit` runs oqua with its caller's line on two pipes (FOSSIL), and
`run_pipe_visits` drives many of them at once from one thread, as the
nodes of a busy board.
"""

import os
import re
import selectors
import subprocess
import time

SEQUENCES = re.compile(rb"\x1b\[[0-9;]*[A-Za-z]|\x0c")
MORE = "<More>"


def plain(data):
    """The caller's output as text: colour, cursor and erase sequences and form feeds taken out."""
    return SEQUENCES.sub(b"", bytes(data)).decode("cp437")


class ScriptFollower:
    """Where a script stands in one caller's output; step() says which keys are due."""

    def __init__(self, steps):
        self.steps = list(steps)
        self.done_steps = 0
        self.position = 0
        self.mores_answered = 0

    def finished(self):
        return self.done_steps == len(self.steps)

    def due_keys(self, text):
        """The keys to type now that text has been shown: answers to page pauses and to reached steps."""
        keys = b""
        mores = text.count(MORE)
        keys += b" " * (mores - self.mores_answered)
        self.mores_answered = mores
        while not self.finished():
            expect, typed = self.steps[self.done_steps]
            found = text.find(expect, self.position)
            if found < 0:
                break
            self.position = found + len(expect)
            self.done_steps += 1
            keys += typed.encode("cp437") if isinstance(typed, str) else typed
        return keys

    def waiting_for(self):
        return None if self.finished() else self.steps[self.done_steps][0]


class PipeVisit:
    """One oqua whose caller's line is a pair of pipes; its messages for the sysop go to a file.
    A prefix (a tracer, say) is a command that starts the program with its own arguments after it."""

    def __init__(self, module_dir, node_text, host_dir, steps, env, errors_path, prefix=()):
        self.follower = ScriptFollower(steps)
        self.output = bytearray()
        self.errors_path = errors_path
        self.label = f"node {node_text}"
        with open(errors_path, "wb") as errors:
            self.process = subprocess.Popen(
                [*prefix, str(module_dir / "oqua"), node_text, str(host_dir)], stdin=subprocess.PIPE,
                stdout=subprocess.PIPE, stderr=errors, cwd=str(module_dir), env=env)
        os.set_blocking(self.process.stdout.fileno(), False)
        self.open = True

    def take_output(self):
        """Read what is waiting; False once the line has ended."""
        try:
            chunk = os.read(self.process.stdout.fileno(), 65536)
        except BlockingIOError:
            return True
        if not chunk:
            self.open = False
            return False
        self.output += chunk
        keys = self.follower.due_keys(plain(self.output))
        if keys:
            try:
                self.process.stdin.write(keys)
                self.process.stdin.flush()
            except BrokenPipeError:
                pass
        return True

    def report(self):
        with open(self.errors_path, "rb") as errors:
            messages = errors.read().decode("cp437")
        return (f"--- {self.label}: waiting for {self.follower.waiting_for()!r}, "
                f"exit {self.process.poll()} ---\n{plain(self.output)[-1500:]}\n--- stderr ---\n{messages}")


def run_pipe_visits(visits, timeout):
    """Drive every visit until its program has ended; the exit codes, or AssertionError on time-out."""
    selector = selectors.DefaultSelector()
    for visit in visits:
        selector.register(visit.process.stdout, selectors.EVENT_READ, visit)
    deadline = time.monotonic() + timeout
    try:
        while selector.get_map() and time.monotonic() < deadline:
            for key, _ in selector.select(0.2):
                visit = key.data
                if not visit.take_output():
                    selector.unregister(key.fileobj)
                    visit.process.stdin.close()
        if selector.get_map():
            stuck = [key.data for key in selector.get_map().values()]
            raise AssertionError(f"{len(stuck)} visits did not end\n" + "\n".join(v.report() for v in stuck[:3]))
        return [visit.process.wait(max(1, deadline - time.monotonic())) for visit in visits]
    finally:
        for visit in visits:
            if visit.process.poll() is None:
                visit.process.kill()
                visit.process.wait(5)
            visit.process.stdout.close()
