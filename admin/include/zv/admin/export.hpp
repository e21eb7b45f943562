// Export macro of the console library.
#pragma once

#define ZV_ADMIN_API __attribute__((visibility("default")))
