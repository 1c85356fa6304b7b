#include "WebStorage.hpp"

#include <emscripten.h>

// The copying itself is JavaScript (Module.gqStore in shell/pre.js), next to the code that
// mounts the folder and watches the page's visibility.
EM_JS(void, gq_store_after_frame, (), {
    if (Module.gqStore) Module.gqStore.afterFrame();
});
EM_JS(int, gq_store_kept, (), { return Module.gqStore && Module.gqStore.kept ? 1 : 0; });

namespace gq {

void SyncStoredProgress() { gq_store_after_frame(); }

bool StoredProgressIsKept() { return gq_store_kept() != 0; }

}  // namespace gq
