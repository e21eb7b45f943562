// The markup library registers its classes.
#include <gtest/gtest.h>

#include "zv/markup/register.hpp"

TEST(MarkupLibrary, Registers) { zv::markup::RegisterClasses(); }
