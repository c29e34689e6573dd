"""Runs bench/packages/soak for a while and prints, every minute, the resident memory and open
descriptors of the tevara process and of its WebKit web process, then the growth from the first
full minute to the last. See soak.sh."""
import argparse
import os
import sys
import time

from app_runs import DEFAULT_APP, AppRun, Server, Workspace

START_TIMEOUT = 60


def resident_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def descriptors(pid):
    try:
        return len(os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return None


def web_process(host):
    """The WebKitWebProcess of the session `host` leads (started through a helper, it need not
    be the host's child), if any."""
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/comm" % name) as comm:
                command = comm.read().strip()
        except OSError:
            continue
        if int(fields[3]) == host and command.startswith("WebKitWebProces"):
            return int(name)
    return None


def sample(host):
    web = web_process(host)
    return {"host rss KiB": resident_kib(host), "host fds": descriptors(host),
            "web rss KiB": resident_kib(web) if web else None,
            "web fds": descriptors(web) if web else None}


def growth(first, last):
    if first is None or last is None:
        return "n/a"
    return "%+d (%+.1f %%)" % (last - first, 100.0 * (last - first) / first if first else 0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--minutes", type=float, default=60)
    parser.add_argument("--app", default=DEFAULT_APP)
    args = parser.parse_args()

    server = Server(lifetime=args.minutes * 60 + 600)
    workspace = Workspace("soak", server.url)
    run = AppRun(args.app, workspace)
    samples = []
    try:
        if not run.wait_for("SOAK", START_TIMEOUT):
            print("soak: the page did not start; output: %s" % " | ".join(run.output[-10:]))
            return 1
        began = time.monotonic()
        minutes = max(1, int(args.minutes))
        for minute in range(1, minutes + 1):
            time.sleep(max(0, began + minute * 60 - time.monotonic()))
            if run.process.poll() is not None:
                print("soak: the app ended after %d minutes" % (minute - 1))
                return 1
            figures = sample(run.process.pid)
            samples.append(figures)
            rounds = sum(1 for line in run.output if "SOAK " in line and " rounds " in line)
            print("minute %3d: %s, pages finished %d" % (
                minute, ", ".join("%s %s" % item for item in figures.items()), rounds),
                flush=True)
    finally:
        run.kill()
        workspace.close()
        server.close()

    failures = [line for line in run.output if "SOAK FAIL" in line]
    first, last = samples[0], samples[-1]
    print("soak: growth from minute 1 to minute %d: %s" % (len(samples), ", ".join(
        "%s %s" % (name, growth(first[name], last[name])) for name in first)))
    print("soak: %d page failures%s" % (len(failures), (": " + failures[0]) if failures else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
