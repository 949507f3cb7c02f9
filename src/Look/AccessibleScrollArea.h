#pragma once

// Scroll areas as assistive technology meets them: the viewport, then the scroll bars and the corner
// on show, as Qt reads them. Qt 6.4's own reading takes a child's place on trust, and a reader that
// counted the children before a scroll bar went away (a list that shrank) asks for a place past the
// end: Qt reads memory beyond its list and the program crashes. Here such a place holds nothing.
// Install once, after the application object; it covers every scroll area Qt has no other reading for.
namespace AccessibleScrollArea {

void install();

} // namespace AccessibleScrollArea
