#!/usr/bin/env python3
"""The single-instance rule with the real client under Wine.

usage: second_instance.py CLIENT_DIR FIXTURE_DIR
CLIENT_DIR holds miravolt.exe with res/ beside it; FIXTURE_DIR holds titled_window.exe and
program_window.exe.
"""
import sys
import time

import wine_process

# Wine lets go of an ended program's mutex shortly after the program is gone.
SETTLE_S = 1

START_TIMEOUT_S = 60
STEP_TIMEOUT_S = 30


def main():
    client_dir, fixture_dir = sys.argv[1], sys.argv[2]
    client = client_dir + "/miravolt.exe"
    titled = fixture_dir + "/titled_window.exe"
    failures = []

    def page_window_shown(what):
        """Waits until the client shows its page window: before that it may still be starting."""
        shown = wine_process.run(fixture_dir + "/program_window.exe", "miravolt.exe",
                                 START_TIMEOUT_S, timeout=START_TIMEOUT_S + STEP_TIMEOUT_S)
        if shown.returncode != 0:
            failures.append("%s: the client showed no page window (%s)" % (what, shown.describe()))
            return False
        return True

    def second_start_restores(started, window, what):
        """A start that must end at once (exit 0) and bring window back."""
        if window.read_line(STEP_TIMEOUT_S) != "ready":
            failures.append("%s: the titled window did not start" % what)
        second = started.start(client)
        code = second.wait(STEP_TIMEOUT_S)
        if code is None:
            failures.append("%s: the second start kept running" % what)
        elif code != 0:
            failures.append("%s: exit code %d" % (what, code))
        outcome = window.read_line(STEP_TIMEOUT_S)
        if outcome != "restored":
            failures.append("%s: the window titled Miravolt was not restored (%r)" % (what, outcome))
        second.end()
        window.end()

    # A running first instance and a minimised window titled "Miravolt": a second start brings
    # that window back and ends without a window of its own.
    with wine_process.Processes() as started:
        first = started.start(client, cwd="/")
        if page_window_shown("first instance"):
            if not first.running():
                failures.append("the first instance ended on its own (exit %s)"
                                % first.returncode)
            second_start_restores(started, started.start(titled, "Miravolt"), "running instance")

    # The mutex held by another process and a hidden window titled "Miravolt".
    time.sleep(SETTLE_S)
    with wine_process.Processes() as started:
        second_start_restores(started, started.start(titled, "Miravolt", "Miravolt"), "held mutex")

    # With no instance running, a window titled "Miravolt" does not stop a start.
    time.sleep(SETTLE_S)
    with wine_process.Processes() as started:
        window = started.start(titled, "Miravolt")
        window.read_line(STEP_TIMEOUT_S)
        alone = started.start(client)
        if page_window_shown("start without a running instance") and not alone.running():
            failures.append("a start without a running instance ended (exit %s)"
                            % alone.returncode)

    for f in failures:
        print("FAILED: " + f)
    print("second instance rule: %s" % ("failed" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
