// Export macro of the platform library: only what is marked with it leaves the shared object.
#pragma once

#define ZV_PLATFORM_API __attribute__((visibility("default")))
