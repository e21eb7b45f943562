// Export macro of the front-site library.
#pragma once

#define ZV_FRONT_API __attribute__((visibility("default")))
