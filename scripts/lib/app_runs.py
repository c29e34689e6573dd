"""What the crash-safety and soak drivers share: a private home for an app package, the tests'
loopback HTTP server, and one run of the tevara command whose output is read line by line."""
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_APP = os.path.join(ROOT, "build", "default", "App", "tevara")


class Workspace:
    """A private folder holding a copy of the package (links resolved, plus a server.js naming
    the server) and the XDG folders the app keeps its data in."""

    def __init__(self, package, server_url, keep=False):
        self.folder = tempfile.mkdtemp(prefix="tevara-harden-")
        self.keep = keep
        self.package = os.path.join(self.folder, "package")
        shutil.copytree(os.path.join(ROOT, "bench", "packages", package), self.package,
                        symlinks=False)
        with open(os.path.join(self.package, "www", "server.js"), "w") as script:
            script.write("window.SERVER = %r;\n" % server_url)
        self.env = dict(os.environ)
        for name, sub in (("HOME", "home"), ("XDG_DATA_HOME", "data"),
                          ("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache")):
            path = os.path.join(self.folder, sub)
            os.makedirs(path, exist_ok=True)
            self.env[name] = path

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def close(self):
        if not self.keep:
            shutil.rmtree(self.folder, ignore_errors=True)


class Server:
    """tests/support/http_test_server.py on loopback, stopped with the driver."""

    def __init__(self, lifetime):
        script = os.path.join(ROOT, "tests", "support", "http_test_server.py")
        # Its complaints about connections a killed app reset are no news.
        self.process = subprocess.Popen([sys.executable, script, "--lifetime", str(lifetime)],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        self.url = "http://127.0.0.1:%d" % int(self.process.stdout.readline())

    def close(self):
        self.process.terminate()
        self.process.wait()


class AppRun:
    """One run of `tevara run <package>` in its own process group, so the web processes it
    starts go with it. Lines of its output (stdout and stderr) arrive in `lines`."""

    def __init__(self, app, workspace):
        self.process = subprocess.Popen([app, "run", workspace.package], env=workspace.env,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, start_new_session=True)
        self.lines = queue.Queue()
        self.output = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            self.output.append(line)
            self.lines.put(line)
        self.lines.put(None)

    def wait_for(self, marker, timeout):
        """True once a line containing `marker` arrived; False on timeout or exit."""
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return False
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                return False
            if line is None:
                return False
            if marker in line:
                return True

    def kill(self):
        """SIGKILL to the app, then to whatever of its group is left."""
        try:
            os.kill(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
