#!/usr/bin/python3
# orca_capture.py PREFS_DIR SPEECH_LOG
# Runs Orca as a person would have it (its stock settings, but for key echo, braille and sound,
# which only add noise here) and writes each utterance it speaks to SPEECH_LOG, one line each,
# through Orca's own "speech" logger, the one its regression tests read.
# Started this way rather than through /usr/bin/orca so that another user's or another test's
# Orca does not stop it: that launcher refuses to run beside any other process named orca.
import logging
import os
import sys

sys.argv[0] = "orca-capture"

prefs, speech_log = sys.argv[1], sys.argv[2]

from orca import debug  # noqa: E402  (imported after argv is set, as /usr/bin/orca does)
from orca import orca  # noqa: E402

handler = logging.FileHandler(speech_log, encoding="utf-8")
handler.setFormatter(logging.Formatter("%(message)s"))
speech = logging.getLogger("speech")
speech.setLevel(logging.INFO)
speech.addHandler(handler)

# VELLMORE_ORCA_DEBUG names a file for Orca's own debug log, to see why it said what it said.
if os.environ.get("VELLMORE_ORCA_DEBUG"):
    debug.debugLevel = debug.LEVEL_ALL
    debug.eventDebugLevel = debug.LEVEL_OFF
    debug.debugFile = open(os.environ["VELLMORE_ORCA_DEBUG"], "w", encoding="utf-8")

manager = orca.getSettingsManager()
if not manager:
    sys.exit("orca-capture: no settings manager")
manager.activate(
    prefs,
    {
        "enableKeyEcho": False,
        "enableBraille": False,
        "enableBrailleMonitor": False,
        "enableSound": False,
        "enableSpeech": True,
    },
)
sys.path.insert(0, manager.getPrefsDir())
debug.println(debug.LEVEL_INFO, "orca-capture: launching", True)
sys.exit(orca.main())
