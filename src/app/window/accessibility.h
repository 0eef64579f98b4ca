// What the program does so that a screen reader (Orca on Linux, through Qt's AT-SPI bridge)
// speaks the window as it is meant to be heard, where the toolkit's defaults say too little or
// too much:
// - An entry is announced when the keyboard enters it, also when it is empty: Qt reports a
//   line edit's caret and selection before its focus, so a reader takes the caret event for
//   the move into the entry, finds nothing to read in an empty one and then hears the focus
//   event as no change. The focus is reported first here, as soon as the entry gets it.
// - Leaving an entry whose text was selected does not say "text unselected": the new focus is
//   reported before the old entry drops its selection.
// - Only the widget that has the keyboard is reported as focused: a list whose current row a
//   reload sets again does not take a reader away from the story being read.
// - Stacks of pages (the tab pages, the wire under the Vavavud) are plain containers, which
//   readers skip, instead of "layered panes", which they name on every entry into a page.
// Nothing here moves the focus or changes what a sighted user sees.
#pragma once

namespace vellmore::app {

// Installed once per program, before the first window is built (the accessible objects of
// widgets made earlier keep their kind). Further calls do nothing.
void installAccessibility();

} // namespace vellmore::app
