// Export macro of the markup library.
#pragma once

#define ZV_MARKUP_API __attribute__((visibility("default")))
