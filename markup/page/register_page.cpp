// ProgIDs of the page tree.
namespace zv::markup {

void RegisterPageClasses() {}

}  // namespace zv::markup
