#include "theme/font_warmup.h"

#include "base/tasks.h"

#ifdef VELLMORE_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace vellmore::app {

void warmUpFonts() {
#ifdef VELLMORE_HAVE_FONTCONFIG
    // Loads the default configuration once; the toolkit's own later call finds it in place.
    startTask([](std::stop_token) { FcInit(); });
#endif
}

} // namespace vellmore::app
