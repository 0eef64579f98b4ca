# The key sequences a person presses, and what Orca must (and must not) say after each.
# Each scenario starts a client of its own against the demo server, with a scratch profile;
# the transcript keeps, for each step, every utterance Orca made until it fell quiet.


class Step:
    def __init__(self, label, action, settle=0.0):
        self.label = label
        self.action = action
        self.settle = settle

    def do(self, session):
        self.action(session)
        session.settle(at_least=self.settle)


def key(*keys, label=None, settle=0.0):
    return Step(label or " ".join(keys), lambda s: s.key(*keys), settle)


def text(words, label=None):
    return Step(label or f"type {words!r}", lambda s: s.type_text(words))


def wait(seconds, label=None):
    return Step(label or f"wait {seconds} s", lambda s: None, seconds)


def until(what, label=None, timeout=30):
    """Waits until Orca has said what (then until it is quiet)."""

    def heard(session):
        session.wait_for(f"Orca to say {what!r}",
                         lambda: any(what in line for line in session.unread_speech()), timeout)

    return Step(label or f"until {what!r} is said", heard)


class Heard:
    """At the step labelled `at` (the n-th such step), Orca said a line containing `words`."""

    def __init__(self, at, words, nth=0, exact=False):
        self.at, self.words, self.nth, self.exact = at, words, nth, exact

    def describe(self):
        return f"after '{self.at}' Orca says {self.words!r}"

    def lines(self, steps):
        found = [said for label, said in steps if label == self.at]
        return found[self.nth] if len(found) > self.nth else None

    def check(self, steps):
        said = self.lines(steps)
        if said is None:
            return "no such step"
        hit = any((line == self.words) if self.exact else (self.words in line) for line in said)
        return None if hit else f"it said {said}"


class NotHeard(Heard):
    def describe(self):
        return f"after '{self.at}' Orca does not say {self.words!r}"

    def check(self, steps):
        said = self.lines(steps)
        if said is None:
            return "no such step"
        hit = [line for line in said
               if ((line == self.words) if self.exact else (self.words in line))]
        return f"it said {hit}" if hit else None


class NeverHeard:
    """No step of the scenario has a line containing words."""

    def __init__(self, words):
        self.words = words

    def describe(self):
        return f"Orca never says {self.words!r}"

    def check(self, steps):
        hit = [(label, line) for label, said in steps for line in said if self.words in line]
        return f"it said {hit}" if hit else None


class Scenario:
    def __init__(self, name, steps, expectations=(), size="1100x740"):
        self.name = name
        self.steps = steps
        self.expectations = list(expectations)
        self.size = size


def repeat(n, k):
    return [key(k) for _ in range(n)]


SCENARIOS = [
    # The wide wire: a story opened from the list, its text, F5 on it, a vote, a selector.
    Scenario("wire", [
        key("Down"), key("Down"),
        *repeat(3, "Tab"), key("Tab", label="Tab to Keep"), key("Tab", label="Tab to the story"),
        key("F5", settle=1.0),                # reload while reading
        *repeat(4, "shift+Tab"), key("space", label="space on Up"),
        key("shift+Tab", label="back to the list"),
        key("shift+Tab", label="to Language"), key("shift+Tab", label="to Market"),
        key("Down", label="Down on Market"), key("Tab"), key("Tab", label="Tab to the list"),
        key("Down", label="Down in the new list"), key("Down", label="Down again"),
    ], [
        # Every arrival is told, briefly, wherever the keyboard is.
        Heard("start", "notification Loaded 40 releases, global, en.", exact=True),
        Heard("Down", "Earnings | Bluewater Insurance lifts Q4", nth=0),
        Heard("Down", "read.", nth=0, exact=True),
        # Keep, after the vote buttons, with its state.
        Heard("Tab to Keep", "Keep check box not checked."),
        # The story is read when the keyboard reaches it.
        Heard("Tab to the story", "Story text.", exact=True),
        Heard("Tab to the story", "Copperline Mining signed a long-term agreement"),
        # F5 says the reload finished and leaves the reader on the story.
        Heard("F5", "notification Loaded 40 releases, global, en.", exact=True),
        NotHeard("F5", "Releases"),
        NotHeard("F5", "Copperline"),
        Heard("space on Up", "notification Up 32 · Neutral 16 · Down 13.", exact=True),
        # Drop-downs with their value; the value chosen and the load it starts.
        Heard("to Language", "en.", exact=True),
        Heard("to Market", "global.", exact=True),
        Heard("Down on Market", "notification ee.", exact=True),
        Heard("Down on Market", "notification Loaded 40 releases, ee, en.", exact=True),
        Heard("Tab to the list", "Markets | Tartu shares edge higher"),
        Heard("Down again", "Deals | Saaremaa Foods agrees"),
        # No unnamed containers, no layout words.
        NeverHeard("layered pane"),
        NeverHeard("(wide)"),
        NeverHeard("(narrow)"),
    ]),
    # The narrow window: the list page, a story page and back.
    Scenario("narrow", [
        key("Down"), key("Return"), key("Tab"), key("Escape"),
    ], [
        Heard("start", "Releases.", exact=True),
        Heard("Return", "Back to wire push button.", exact=True),
        Heard("Return", "notification Earnings |  | Bluewater Insurance lifts Q4"),
        Heard("Escape", "Earnings | Bluewater Insurance lifts Q4"),
        NeverHeard("layered pane"),
    ], size="390x844"),
    # The Vavavud: a question asked, Stop reached while the answer streams, the answer's end,
    # Copy answer, and the panel closed.
    Scenario("vavavud", [
        *repeat(3, "shift+Tab"), key("space", label="space on Vavavud"),
        text("Nokia outlook"), key("Tab"), key("space", label="space on Ask"),
        key("Tab"), key("Tab", label="Tab to Stop"),
        wait(7, label="the answer ends"),
        key("ctrl+shift+c"), key("Escape"),
    ], [
        # The question's entry is heard as the panel opens.
        Heard("space on Vavavud", "Question text.", exact=True),
        Heard("space on Ask", "notification Answering…", exact=True),
        Heard("Tab to Stop", "Stop push button.", exact=True),
        # One announcement at the end, none per token; Stop, now disabled, hands the
        # keyboard to its neighbour.
        Heard("the answer ends", "notification Answer finished, 3 citations.", exact=True),
        Heard("the answer ends", "Copy answer push button.", exact=True),
        NotHeard("the answer ends", "Network equipment"),
        Heard("ctrl+shift+c", "notification Answer copied.", exact=True),
        Heard("Escape", "Vavavud push button.", exact=True),
    ]),
    # The other tabs: Live TV, a quote on Company, and the entries of Settings.
    Scenario("tabs", [
        key("ctrl+2", label="Live TV"), key("Tab", label="Tab to next"), *repeat(2, "Tab"),
        key("ctrl+3"), key("Tab", label="Tab to the ticker"), text("NOKIA.HE"), key("Tab"),
        key("space", label="space on Load"), key("Tab"), key("Tab", label="Tab to the quote"),
        key("Tab"),
        key("ctrl+4"), key("Tab", label="Tab to the server"), key("Tab", label="Tab off the server"),
        key("Tab", label="Tab to the email"), key("Tab"), key("Tab", label="Tab to Reading"),
    ], [
        # Now and next are in the Tab order, and read there.
        Heard("Live TV", "Now: HH:MM–HH:MM Opening Bell — Nordic and Baltic markets open label.",
              exact=True),
        Heard("Tab to next", "Next: HH:MM–HH:MM Markets Live"),
        # Empty entries are heard by name.
        Heard("Tab to the ticker", "Ticker symbol text.", exact=True),
        Heard("space on Load", "notification Nokia Oyj, price 3.473 EUR.", exact=True),
        Heard("Tab to the quote", "Nokia Oyj | Price 3.473 EUR | Change"),
        Heard("Tab to the server", "Server URL text.", exact=True),
        Heard("Tab to the email", "Email text.", exact=True),
        # A selected entry's text is read once, after its name; leaving says nothing of it.
        Heard("Tab to the server", "http://127.0.0.1:PORT selected.", exact=True),
        NotHeard("Tab to the server", "selected", exact=True),
        NeverHeard("Text unselected"),
        # The group is named once.
        Heard("Tab to Reading", "Reading panel.", exact=True),
        NotHeard("Tab to Reading", "Reading.", exact=True),
        NeverHeard("layered pane"),
    ]),
    # A server that is down (the last scenario: the server is stopped for good): F5 tells the
    # failure as the status line shows it.
    Scenario("down", [
        Step("the server stops", lambda s: s.stop_server()),
        key("F5", settle=1.0),
    ], [
        NotHeard("the server stops", "notification"),
        Heard("F5", "notification Failed to connect to 127.0.0.1 port PORT after N ms: Couldn't "
              "connect to server.", exact=True),
    ]),
]
