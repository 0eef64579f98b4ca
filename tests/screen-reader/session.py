# A desktop session of its own for the screen-reader test: an X server (Xvfb), a D-Bus session
# bus with the accessibility bus on it, a window manager, speech-dispatcher whose only voice
# appends the text it is given to a file, Orca with its speech logged line by line, and the
# demo server and the client against it, each with a scratch profile. Everything it starts is
# ended by close(), children that the bus started for it included.
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time

QUIET = 0.6  # seconds of silence that end what Orca says after a key
SILENT = 1.5  # seconds of silence after a key that mean it says nothing
# The demo server's clock, so that every run hears the same quotes and TV programme.
DEMO_TIME = 1797670800  # 2026-12-19 09:00 UTC


class SessionError(Exception):
    pass


def _descendants(pid):
    """Every process whose chain of parents leads to pid."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2 :].split()[1])
        parents.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in parents.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


class Session:
    def __init__(self, build, keep=None):
        self.build = os.path.abspath(build)
        self.work = keep or tempfile.mkdtemp(prefix="vellmore-sr-")
        os.makedirs(self.work, exist_ok=True)
        self.procs = []  # (name, Popen), ended in reverse order
        self.speech_log = os.path.join(self.work, "speech.log")
        self.synth_log = os.path.join(self.work, "synth.log")
        self.read_pos = 0
        self.env = None

    # --- processes -------------------------------------------------------------------------

    def _start(self, name, argv, **kw):
        log = open(os.path.join(self.work, name + ".out"), "wb")
        proc = subprocess.Popen(
            argv,
            env=kw.pop("env", self.env),
            stdout=kw.pop("stdout", log),
            stderr=subprocess.STDOUT,
            stdin=subprocess.DEVNULL,
            start_new_session=True,
            **kw,
        )
        self.procs.append((name, proc))
        return proc

    def _run(self, argv, timeout=10):
        try:
            return subprocess.run(
                argv,
                env=self.env,
                stdin=subprocess.DEVNULL,
                capture_output=True,
                text=True,
                timeout=timeout,
                check=True,
            ).stdout
        except subprocess.TimeoutExpired as e:
            raise SessionError(f"{argv[0]} did not finish in {timeout} s") from e
        except subprocess.CalledProcessError as e:
            raise SessionError(f"{' '.join(argv)} failed: {e.stderr.strip()}") from e

    def _alive(self, name, proc):
        if proc.poll() is not None:
            raise SessionError(f"{name} ended early with status {proc.returncode}: "
                               + self.output_of(name))

    def output_of(self, name):
        try:
            with open(os.path.join(self.work, name + ".out"), encoding="utf-8",
                      errors="replace") as f:
                return f.read()[-2000:]
        except OSError:
            return ""

    def _read_line(self, proc, name, timeout):
        """The first line that proc writes on its standard output, within timeout seconds."""
        deadline = time.monotonic() + timeout
        data = b""
        while b"\n" not in data:
            left = deadline - time.monotonic()
            if left <= 0:
                raise SessionError(f"{name} said nothing in {timeout} s")
            ready, _, _ = select.select([proc.stdout], [], [], left)
            if ready:
                chunk = os.read(proc.stdout.fileno(), 4096)
                if not chunk:
                    self._alive(name, proc)
                    raise SessionError(f"{name} closed its output")
                data += chunk
        return data.decode().split("\n", 1)[0]

    def wait_for(self, what, test, timeout, step=0.05):
        deadline = time.monotonic() + timeout
        while True:
            value = test()
            if value:
                return value
            for name, proc in self.procs:
                self._alive(name, proc)
            if time.monotonic() > deadline:
                raise SessionError(f"timed out after {timeout} s waiting for {what}")
            time.sleep(step)

    def close(self):
        """Ends every process started here, the bus's own children included."""
        for name, proc in reversed(self.procs):
            if proc.poll() is not None:
                continue
            kids = _descendants(proc.pid)
            try:
                proc.terminate()
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(timeout=5)
            for pid in kids:
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        deadline = time.monotonic() + 5
        leftovers = []
        for name, proc in self.procs:
            leftovers += _descendants(proc.pid)
        while leftovers and time.monotonic() < deadline:
            leftovers = [p for p in leftovers if os.path.exists(f"/proc/{p}")]
            time.sleep(0.1)
        for pid in leftovers:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.procs.clear()

    def remove(self):
        shutil.rmtree(self.work, ignore_errors=True)

    # --- the desktop -----------------------------------------------------------------------

    def start_desktop(self):
        home = os.path.join(self.work, "home")
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(home, exist_ok=True)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        # No sound card: every ALSA client writes to the null device.
        with open(os.path.join(home, ".asoundrc"), "w", encoding="utf-8") as f:
            f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
        base = {k: os.environ[k] for k in ("PATH", "LANG", "LC_ALL", "VELLMORE_ORCA_DEBUG")
                if k in os.environ}
        base.setdefault("LANG", "C.UTF-8")
        base.update(
            HOME=home,
            XDG_RUNTIME_DIR=runtime,
            XDG_CONFIG_HOME=os.path.join(self.work, "config"),
            XDG_DATA_HOME=os.path.join(self.work, "data"),
            XDG_CACHE_HOME=os.path.join(self.work, "cache"),
            GSETTINGS_BACKEND="memory",
            TZ="UTC",
            NO_AT_BRIDGE="0",
        )
        self.env = base

        # X server on the first free display, which it writes to the pipe.
        read_fd, write_fd = os.pipe()
        xvfb = self._start(
            "xvfb",
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x900x24", "-nolisten",
             "tcp", "-noreset"],
            pass_fds=(write_fd,),
        )
        os.close(write_fd)
        deadline = time.monotonic() + 20
        digits = b""
        while not digits.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_fd], [], [], left)[0]:
                raise SessionError("Xvfb gave no display in 20 s: " + self.output_of("xvfb"))
            chunk = os.read(read_fd, 64)
            if not chunk:
                self._alive("xvfb", xvfb)
                raise SessionError("Xvfb closed its display pipe")
            digits += chunk
        os.close(read_fd)
        self.env["DISPLAY"] = ":" + digits.decode().strip()

        # Session bus; the accessibility bus is started on it once it knows the display.
        bus = self._start("dbus", ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                          stdout=subprocess.PIPE)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._read_line(bus, "dbus-daemon", 10)
        self._run(["dbus-update-activation-environment", "DISPLAY", "XDG_RUNTIME_DIR", "HOME",
                   "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "GSETTINGS_BACKEND"])
        self._run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                   "/org/a11y/bus", "org.a11y.Bus.GetAddress"], timeout=15)
        for prop in ("IsEnabled", "ScreenReaderEnabled"):
            self._run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                       "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                       "string:org.a11y.Status", f"string:{prop}", "variant:boolean:true"])

        self._start("openbox", ["openbox", "--sm-disable"])
        self.wait_for("the window manager", lambda: self._wm_running(), 10)

    def _wm_running(self):
        try:
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                 capture_output=True, text=True, timeout=5).stdout
        except subprocess.TimeoutExpired:
            return False
        return "window id" in out

    def start_speech(self):
        conf = os.path.join(self.work, "speechd")
        os.makedirs(os.path.join(self.work, "speechd-log"), exist_ok=True)
        os.makedirs(os.path.join(conf, "modules"), exist_ok=True)
        with open(os.path.join(conf, "speechd.conf"), "w", encoding="utf-8") as f:
            f.write('LogLevel 3\nLogDir "%s"\nAudioOutputMethod "alsa"\n'
                    'AddModule "capture" "sd_generic" "capture.conf"\nDefaultModule capture\n'
                    'LanguageDefaultModule "en" "capture"\nDefaultLanguage "en"\n'
                    % os.path.join(self.work, "speechd-log"))
        with open(os.path.join(conf, "modules", "capture.conf"), "w", encoding="utf-8") as f:
            f.write('GenericExecuteSynth "printf %%s \\\'$DATA\\\' >> %s && echo >> %s"\n'
                    'AddVoice "en" "MALE1" "capture"\nGenericLanguage "en" "en" "utf-8"\n'
                    % (self.synth_log, self.synth_log))
        socket = os.path.join(self.work, "speechd.sock")
        self._start("speechd", ["speech-dispatcher", "-s", "-t", "0", "-C", conf, "-S", socket,
                                "-c", "unix_socket"])
        self.wait_for("speech-dispatcher's socket", lambda: os.path.exists(socket), 10)
        self.env["SPEECHD_ADDRESS"] = "unix_socket:" + socket

    def start_orca(self, capture_script):
        prefs = os.path.join(self.work, "orca")
        os.makedirs(prefs, exist_ok=True)
        open(self.speech_log, "w").close()
        self.orca = self._start("orca", ["/usr/bin/python3", capture_script, prefs, self.speech_log])
        self.wait_for("Orca's first words", lambda: self.speech_lines(), 30)
        self.settle()

    def start_server(self):
        server = self._start("demo-server", [os.path.join(self.build, "vellmore-demo-server"),
                                             "--port", "0", "--at", str(DEMO_TIME),
                                             "--chat-ms", "6000"], stdout=subprocess.PIPE)
        self.server = server
        line = self._read_line(server, "the demo server", 10)
        found = re.search(r"http://127\.0\.0\.1:\d+", line)
        if not found:
            raise SessionError("the demo server gave no address: " + line)
        self.base = found.group(0)

    def stop_server(self):
        """Stops the demo server (its port then refuses connections); the next session starts
        another."""
        self.server.terminate()
        try:
            self.server.wait(timeout=10)
        except subprocess.TimeoutExpired as e:
            raise SessionError("the demo server did not stop within 10 s") from e
        self.procs = [(n, p) for n, p in self.procs if p is not self.server]

    def start_client(self, size, profile):
        """The client against the demo server, with a profile (preferences and data) of its
        own; waits until Orca has spoken what the new window shows."""
        env = dict(self.env)
        root = os.path.join(self.work, "profile-" + profile)
        env.update(XDG_CONFIG_HOME=os.path.join(root, "config"),
                   XDG_DATA_HOME=os.path.join(root, "data"), QT_QPA_PLATFORM="xcb")
        self.take_speech()
        self.client = self._start("vellmore-" + profile,
                                  [os.path.join(self.build, "vellmore"), "-base", self.base,
                                   "-window", size], env=env)
        self.client_name = "vellmore-" + profile
        self.window = self.wait_for("the client's window", self._find_window, 20, step=0.2)
        # The window manager gives the new window the focus, which Orca speaks; the first feed
        # load is on its way meanwhile.
        self.settle(at_least=1.5)

    def stop_client(self):
        """Closes the client's window with Ctrl+Q, as a person would, and waits for its end."""
        self.key("ctrl+q")
        try:
            self.client.wait(timeout=10)
        except subprocess.TimeoutExpired as e:
            raise SessionError("the client did not end within 10 s of Ctrl+Q") from e
        if self.client.returncode != 0:
            raise SessionError(f"the client ended with status {self.client.returncode}: "
                               + self.output_of(self.client_name))
        self.procs = [(n, p) for n, p in self.procs if p is not self.client]
        self.settle()
        self.take_speech()

    def _find_window(self):
        try:
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vellmore"],
                                 env=self.env, capture_output=True, text=True, timeout=5).stdout
        except subprocess.TimeoutExpired:
            return None
        return out.split()[0] if out.split() else None

    # --- speech ----------------------------------------------------------------------------

    def speech_lines(self):
        with open(self.speech_log, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()

    def unread_speech(self):
        """What was said since the last take_speech(), without taking it."""
        with open(self.speech_log, "rb") as f:
            f.seek(self.read_pos)
            return f.read().decode("utf-8", errors="replace").splitlines()

    def take_speech(self):
        """The utterances made since the last call, one string each (an utterance may span
        lines of the log)."""
        with open(self.speech_log, "rb") as f:
            f.seek(self.read_pos)
            data = f.read()
        complete = data[: data.rfind(b"\n") + 1]
        self.read_pos += len(complete)
        said = []
        for line in complete.decode("utf-8", errors="replace").splitlines():
            if line.startswith("SPEECH OUTPUT: ") or not said:
                said.append(line)
            else:
                said[-1] += "\n" + line
        return said

    def settle(self, at_least=0.0, timeout=15):
        """Waits until Orca has said nothing for QUIET seconds after its last words, or for
        SILENT seconds when it says nothing at all (the program may take a moment to answer a
        key), and at least at_least seconds; gives up after timeout seconds of steady talk."""
        start = time.monotonic()
        first_size = last_size = os.path.getsize(self.speech_log)
        last_change = start
        while True:
            now = time.monotonic()
            size = os.path.getsize(self.speech_log)
            if size != last_size:
                last_size, last_change = size, now
            quiet = QUIET if last_size != first_size else SILENT
            if now - last_change >= quiet and now - start >= at_least:
                return
            if now - start > timeout:
                raise SessionError(f"Orca did not fall quiet in {timeout} s")
            for name, proc in self.procs:
                self._alive(name, proc)
            time.sleep(0.05)

    def key(self, *keys):
        self._run(["xdotool", "key", "--clearmodifiers", *keys])

    def type_text(self, text):
        self._run(["xdotool", "type", "--delay", "30", text], timeout=30)
