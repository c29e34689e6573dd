"""Kills the app with SIGKILL at random moments while bench/packages/crash keeps writing user
defaults and files and downloading, and checks after each kill that every store parses, no file
stands half-written under its final name, and the next start is clean. See crash-safety.sh."""
import argparse
import json
import os
import random
import re
import sys
import time

from app_runs import DEFAULT_APP, AppRun, Server, Workspace

APP_FOLDER = "org.ostrel.tevara.bench.crash"
DOWNLOAD_SIZES = (1048576, 4194304)
STAGING = re.compile(r"^\.tevara-(write|copy)-[0-9a-f]{8}$")
DEFAULTS_TEMPORARY = re.compile(r"^UserDefaults\.json\.[A-Za-z0-9]{6}$")
# What the host logs when it finds a store it cannot read.
CORRUPT_REPORTS = ("are not a JSON object", "Could not read the user defaults",
                   "Kept the unreadable user defaults")
START_TIMEOUT = 60
MAXIMUM_KILL_DELAY = 3.0
# A start gets this long to sweep before leftovers still there count against it.
SWEEP_TIME = 1.0


def fnv1a(data):
    value = 0x811C9DC5
    for byte in data:
        value = ((value ^ byte) * 0x01000193) & 0xFFFFFFFF
    return "%08x" % value


def checked_file_is_whole(data):
    # The page creates each file empty before its first write.
    if not data:
        return True
    header, _, body = data.partition(b"\n")
    fields = header.split(b" ")
    if len(fields) != 3 or fields[0] != b"TEVCHK":
        return False
    return int(fields[1]) == len(body) and fields[2].decode() == fnv1a(body)


def download_is_whole(data):
    if len(data) not in DOWNLOAD_SIZES:
        return False
    pattern = bytes(range(256)) * (len(data) // 256)
    return data == pattern


class Stores:
    def __init__(self, workspace):
        self.data = workspace.path("data", APP_FOLDER)
        self.cache = workspace.path("cache", APP_FOLDER)
        self.config = workspace.path("config", APP_FOLDER)

    def files(self):
        for base in (self.data, self.cache):
            for folder, subfolders, names in os.walk(base):
                for name in names + subfolders:
                    yield folder, name

    def check(self):
        """(stores checked, corrupt stores, partial files, problems as text)."""
        checked, corrupt, partial, problems = 0, 0, 0, []
        defaults = os.path.join(self.config, "UserDefaults.json")
        if os.path.exists(defaults):
            checked += 1
            try:
                with open(defaults, "rb") as stream:
                    if not isinstance(json.loads(stream.read()), dict):
                        raise ValueError("not an object")
            except ValueError as error:
                corrupt += 1
                problems.append("corrupt %s: %s" % (defaults, error))
        for folder, name in self.files():
            path = os.path.join(folder, name)
            if STAGING.match(name) or os.path.islink(path) or os.path.isdir(path):
                continue
            with open(path, "rb") as stream:
                data = stream.read()
            if name == "download.bin":
                whole = download_is_whole(data)
            elif name.endswith(".txt"):
                whole = checked_file_is_whole(data)
            else:
                continue
            checked += 1
            if not whole:
                partial += 1
                problems.append("partial %s (%d bytes)" % (path, len(data)))
        return checked, corrupt, partial, problems

    def leftovers(self):
        found = {os.path.join(folder, name) for folder, name in self.files()
                 if STAGING.match(name)}
        if os.path.isdir(self.config):
            found |= {os.path.join(self.config, name) for name in os.listdir(self.config)
                      if DEFAULTS_TEMPORARY.match(name)}
        return found


def start(app, workspace, counts, problems):
    """A run that reached READY, or None (a failed start, counted)."""
    run = AppRun(app, workspace)
    if run.wait_for("CRASHSAFE READY", START_TIMEOUT):
        return run
    run.kill()
    counts["failed starts"] += 1
    problems.append("failed start; last output: %s" % " | ".join(run.output[-5:]))
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kills", type=int, default=1000)
    parser.add_argument("--app", default=DEFAULT_APP)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 32)
    chance = random.Random(seed)

    counts = dict.fromkeys(["kills", "corrupt stores", "partial files", "failed starts",
                            "unswept leftovers", "page failures", "stores checked", "leftovers found"], 0)
    problems = []
    server = Server(lifetime=86400)
    workspace = Workspace("crash", server.url, keep=args.keep)
    stores = Stores(workspace)
    began = time.monotonic()
    print("crash safety: %d kills, seed %d, work folder %s" % (args.kills, seed,
                                                               workspace.folder), flush=True)
    try:
        # One start more than kills: the last start checks the last kill.
        for number in range(args.kills + 1):
            before = stores.leftovers()
            counts["leftovers found"] += len(before)
            run = start(args.app, workspace, counts, problems)
            if run is None:
                continue
            delay = chance.uniform(0, MAXIMUM_KILL_DELAY)
            time.sleep(max(delay, SWEEP_TIME) if number == args.kills else delay)
            if delay >= SWEEP_TIME or number == args.kills:
                unswept = before & stores.leftovers()
                counts["unswept leftovers"] += len(unswept)
                problems += ["unswept %s" % path for path in sorted(unswept)]
            run.kill()
            reported = [line for line in run.output
                        if any(report in line for report in CORRUPT_REPORTS)]
            failures = [line for line in run.output if "CRASHSAFE FAIL" in line]
            counts["corrupt stores"] += len(reported)
            counts["page failures"] += len(failures)
            problems += reported + failures
            if number == args.kills:
                break
            counts["kills"] += 1
            checked, corrupt, partial, found = stores.check()
            counts["stores checked"] += checked
            counts["corrupt stores"] += corrupt
            counts["partial files"] += partial
            problems += found
            if (number + 1) % 50 == 0:
                print("after %d kills (%.0f s): %s" % (number + 1, time.monotonic() - began,
                                                       counts), flush=True)
    finally:
        workspace.close()
        server.close()

    for problem in problems[:40]:
        print("  " + problem)
    print("crash safety: %.0f s" % (time.monotonic() - began))
    print(", ".join("%s: %d" % item for item in counts.items()))
    bad = sum(counts[name] for name in ("corrupt stores", "partial files", "failed starts",
                                        "unswept leftovers"))
    # A run that found nothing to check proves nothing.
    return 1 if bad or counts["kills"] < args.kills or not counts["stores checked"] else 0


if __name__ == "__main__":
    sys.exit(main())
