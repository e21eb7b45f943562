// ProgIDs of the request reader.
namespace zv::markup {

void RegisterIoClasses() {}

}  // namespace zv::markup
