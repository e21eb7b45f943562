// Export macro of the runtime kernel library.
#pragma once

#define ZV_RUNTIME_API __attribute__((visibility("default")))
