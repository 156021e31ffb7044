// Anchors the shared precompiled header of the test programs.
