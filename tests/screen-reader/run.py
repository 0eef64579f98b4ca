#!/usr/bin/python3
"""What a blind user hears: runs each scenario of scenarios.py against the demo server with Orca
listening, writes the transcript of what Orca said after each key, and checks it against the
scenario's expectations.

    run.py BUILD_DIR [--out DIR] [--only NAME]... [--record] [--repeat N] [--keep]

--record writes the transcripts without checking them; --repeat N runs everything N times and
fails unless every run's transcript is the same; --keep leaves the scratch folder in place.
"""
import argparse
import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree

from scenarios import SCENARIOS  # noqa: E402
from session import Session, SessionError  # noqa: E402

LIST_AT_START = re.compile(r"^(list\.|List with \d+ items\.)$")
SPOKEN = re.compile(r"^SPEECH OUTPUT: '(.*)'( voice=\w+)?$", re.DOTALL)


def normalise(line, base):
    """One utterance as the transcript keeps it: the text alone, with the run's own port and
    the clock's time replaced, so that two runs give the same transcript."""
    found = SPOKEN.match(line)
    text = found.group(1) if found else line
    if found and found.group(2):
        text += " [" + found.group(2).strip() + "]"
    text = text.replace(base, "BASE").replace("\n", " | ")
    text = text.replace("port " + base.rsplit(":", 1)[1], "port PORT")
    text = re.sub(r"127\.0\.0\.1:\d+", "127.0.0.1:PORT", text)
    text = re.sub(r"\b\d{2}:\d{2}(:\d{2})?\b", "HH:MM", text)
    text = re.sub(r"\bafter \d+ ms\b", "after N ms", text)  # how long a refused connection took
    return text


class Run:
    def __init__(self, session, scenario):
        self.session = session
        self.scenario = scenario
        self.steps = []  # (label, [utterances])

    def record(self, label):
        said = [normalise(line, self.session.base) for line in self.session.take_speech()]
        if label == "start":
            # The window takes the focus while the first feed is on its way: Orca names the
            # list with its rows ("List with 40 items.") or, a moment earlier, empty ("list.").
            # The load's announcement may come before or after the focus is spoken: it is kept
            # last.
            said = ["list (with or without its rows)" if LIST_AT_START.match(line) else line
                    for line in said]
            said = ([line for line in said if not line.startswith("notification ")] +
                    [line for line in said if line.startswith("notification ")])
        self.steps.append((label, said))
        return said

    def transcript(self):
        out = [f"# {self.scenario.name}"]
        for label, said in self.steps:
            out.append(f"> {label}")
            out += [f"  {line}" for line in said] or ["  (silence)"]
        return "\n".join(out) + "\n"


def play(session, scenario):
    run = Run(session, scenario)
    session.start_client(scenario.size, profile=scenario.name)
    run.record("start")
    for step in scenario.steps:
        step.do(session)
        run.record(step.label)
    session.stop_client()
    return run


def check(run):
    """The failures of run's expectations, as readable lines."""
    failures = []
    for expect in run.scenario.expectations:
        problem = expect.check(run.steps)
        if problem:
            failures.append(f"{run.scenario.name}: {expect.describe()}: {problem}")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--out", default=None)
    parser.add_argument("--only", action="append", default=[])
    parser.add_argument("--record", action="store_true")
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    out = args.out or os.path.join(args.build, "screen-reader")
    os.makedirs(out, exist_ok=True)

    chosen = [s for s in SCENARIOS if not args.only or s.name in args.only]
    if not chosen:
        sys.exit("no scenario named " + ", ".join(args.only))

    transcripts = []
    failures = []
    began = time.monotonic()
    for attempt in range(args.repeat):
        session = Session(args.build)
        texts = []
        try:
            session.start_desktop()
            session.start_speech()
            session.start_orca(os.path.join(HERE, "orca_capture.py"))
            session.start_server()
            for scenario in chosen:
                run = play(session, scenario)
                texts.append(run.transcript())
                if not args.record:
                    failures += check(run)
        except SessionError as e:
            texts.append(f"# stopped: {e}\n")
            print("".join(texts))
            print(f"screen-reader test: the session failed: {e}", file=sys.stderr)
            print(f"(its files: {session.work})", file=sys.stderr)
            session.close()
            sys.exit(1)
        finally:
            session.close()
        if not args.keep:
            session.remove()
        text = "\n".join(texts)
        transcripts.append(text)
        name = "transcript.txt" if args.repeat == 1 else f"transcript-{attempt + 1}.txt"
        with open(os.path.join(out, name), "w", encoding="utf-8") as f:
            f.write(text)

    print(transcripts[0])
    differing = [i + 1 for i, t in enumerate(transcripts) if t != transcripts[0]]
    if differing:
        failures.append(f"runs {differing} heard something else than run 1 (see {out})")
    total = len(chosen) * args.repeat
    seconds = time.monotonic() - began
    if args.record:
        print(f"recorded {total} scenario runs in {seconds:.0f} s into {out}")
        sys.exit(1 if differing else 0)
    for f in failures:
        print("FAILED " + f, file=sys.stderr)
    checks = sum(len(s.expectations) for s in chosen) * args.repeat
    print(f"{total} scenario runs in {seconds:.0f} s")
    print(f"screen-reader: {checks - len(failures)} passed, {len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
