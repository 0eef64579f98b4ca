// Placeholder; the scripted loopback test server replaces it.
#pragma once
