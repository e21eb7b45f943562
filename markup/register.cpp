// The markup library's classes by ProgID. Each class registers itself from its own folder.
#include "zv/markup/register.hpp"

namespace zv::markup {

void RegisterPageClasses();
void RegisterIoClasses();

void RegisterClasses() {
    RegisterPageClasses();
    RegisterIoClasses();
}

}  // namespace zv::markup
