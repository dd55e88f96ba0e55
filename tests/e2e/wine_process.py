"""Starting, waiting for, timing out and ending Windows programs under Wine, for the test drivers.

"wine" is the tier's loader: the tests put the tier's folder of wine commands first on PATH and
name the prefix in WINEPREFIX, so a driver never chooses either itself.

    run(program, *args, timeout=...)          runs to the end (ended at the time-out); a Result
    start(program, *args)                     a Process that the driver waits for or ends
    with Processes() as started: ...          ends every program started through it on the way
                                              out, however the driver leaves
    wait_until(condition, timeout)            polls a condition, bounded in time
    windows_path(path)                        the Windows name of a Linux path (drive Z:)
    prefix_processes(prefix, text)            the pids of a prefix's programs, by command line
    kill(pids)                                ends those at once (SIGKILL), without waiting
"""
import os
import selectors
import signal
import subprocess
import time

# Bounds of every wait in here: a driver passes its own where it knows better.
RUN_TIMEOUT_S = 120
END_TIMEOUT_S = 30


def windows_path(path):
    """Drive Z: is the Linux root under Wine."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def text(data):
    """Program output as text, with Windows line ends made Unix ones."""
    if data is None:
        return ""
    return data.decode("utf-8", "replace").replace("\r\n", "\n")


class Result:
    """How a run ended: returncode (None when it was ended at the time-out), out and err."""

    def __init__(self, returncode, out, err, timed_out):
        self.returncode = returncode
        self.out = out
        self.err = err
        self.timed_out = timed_out

    def describe(self):
        if self.timed_out:
            return "did not end in time"
        return "exit code %d" % self.returncode


class Process:
    """One program started under Wine. Standard output is a pipe to read lines from (unless
    stdout says otherwise); standard error is dropped unless stderr says otherwise."""

    def __init__(self, program, args, cwd=None, env=None, stdout=subprocess.PIPE,
                 stderr=subprocess.DEVNULL):
        self.program = program
        self.popen = subprocess.Popen(["wine", program] + [str(a) for a in args], cwd=cwd,
                                      env=env, stdin=subprocess.DEVNULL, stdout=stdout,
                                      stderr=stderr)
        self._selector = None

    @property
    def returncode(self):
        return self.popen.returncode

    @property
    def pid(self):
        """The process id of the wine loader that runs the program."""
        return self.popen.pid

    def running(self):
        return self.popen.poll() is None

    def read_line(self, timeout):
        """The next line the program prints, stripped; None at its end or after timeout s."""
        if self._selector is None:
            self._selector = selectors.DefaultSelector()
            self._selector.register(self.popen.stdout, selectors.EVENT_READ)
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self._selector.select(timeout=min(0.2, max(0.0, end - time.monotonic()))):
                line = self.popen.stdout.readline()
                return text(line).strip() if line else None
        return None

    def wait(self, timeout):
        """The exit code, or None when the program still runs after timeout s."""
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def communicate(self, timeout):
        """Waits for the end and collects the output; ends the program at the time-out."""
        try:
            out, err = self.popen.communicate(timeout=timeout)
            return Result(self.popen.returncode, text(out), text(err), False)
        except subprocess.TimeoutExpired:
            self.popen.kill()
            out, err = self.popen.communicate(timeout=END_TIMEOUT_S)
            return Result(None, text(out), text(err), True)

    def end(self):
        """Ends the program if it still runs and waits for it; safe to call twice."""
        if self.popen.poll() is None:
            self.popen.kill()
        try:
            self.popen.wait(timeout=END_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            pass
        for stream in (self.popen.stdout, self.popen.stderr):
            if stream:
                stream.close()
        if self._selector is not None:
            self._selector.close()
            self._selector = None


def start(program, *args, **kw):
    return Process(program, args, **kw)


def run(program, *args, timeout=RUN_TIMEOUT_S, cwd=None, env=None):
    """Runs the program to its end, collecting standard output and error. No standard input:
    a program that reads its console meets the end at once instead of waiting."""
    process = Process(program, args, cwd=cwd, env=env, stderr=subprocess.PIPE)
    return process.communicate(timeout)


class Processes:
    """The programs a driver starts, every one ended when the with-block is left."""

    def __init__(self):
        self.started = []

    def start(self, program, *args, **kw):
        process = Process(program, args, **kw)
        self.started.append(process)
        return process

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for process in reversed(self.started):
            process.end()
        return False


def wait_until(condition, timeout, interval=0.1):
    """True once condition() is true, False when timeout s passed first."""
    end = time.monotonic() + timeout
    while True:
        if condition():
            return True
        if time.monotonic() >= end:
            return False
        time.sleep(interval)


def prefix_processes(prefix, text):
    """Process ids of programs of the prefix (by their WINEPREFIX) whose command line holds
    text: those a program started on its own, which are no children of the driver."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                environ = f.read().split(b"\0")
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmdline = f.read().replace(b"\0", b" ").decode("utf-8", "replace")
        except OSError:
            continue
        if ("WINEPREFIX=" + prefix).encode() in environ and text in cmdline:
            found.append(int(pid))
    return found


def kill(pids):
    """Ends the processes at once (SIGKILL), as a power cut would; those already gone are
    skipped. Does not wait: a child is reaped by its Process's wait or end."""
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
