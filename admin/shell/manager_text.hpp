// The texts and HTML pieces that IManager's pages and handlers share.
#pragma once

#include <string_view>

namespace zv::admin {

inline constexpr std::string_view kNoSuperRight = "您没有超级管理员的权限";

// The refusals that keep the console from locking everyone out.
inline constexpr std::string_view kSelfDisable = "不能禁用您自己的帐号<br/>";
inline constexpr std::string_view kLastSuperDisable = "为最后一位可用的超级管理员，不能禁用<br/>";
inline constexpr std::string_view kLastSuperRemove = "为最后一位可用的超级管理员，不能删除<br/>";
inline constexpr std::string_view kSelfDemote = "不能取消您自己的超级管理员权限";
inline constexpr std::string_view kLastSuperDemote = "不能取消最后一位可用的超级管理员的权限";
inline constexpr std::string_view kSelfGroupRemove = "不能删除您自己所在的管理员组";
inline constexpr std::string_view kLastSuperGroupRemove =
    "不能删除最后一位可用的超级管理员所在的组";

// The visitor-memory keys of the console's login.
inline constexpr std::string_view kAdminNameKey = "ZV_Admin_Name";
inline constexpr std::string_view kAdminPassKey = "ZV_Admin_Pass";
inline constexpr std::string_view kAdminTimeKey = "ZV_Admin_Time";

// The hidden frame every posting form of the pages aims at.
inline constexpr std::string_view kConsoleFrame =
    "<iframe id=\"console\" name=\"console\" width=\"100%\" height=\"30\" frameborder=\"0\" "
    "scrolling=\"no\"></iframe>";
inline constexpr std::string_view kListTable =
    "<table width=\"100%\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\" "
    "bordercolor=\"#000000\" "
    "style=\"border-collapse:collapse\">";
inline constexpr std::string_view kFormTable = kListTable;
inline constexpr std::string_view kRequired = "<font color=\"#FF0000\">*</font>";
inline constexpr std::string_view kRequiredNote =
    "[标记为<font color=\"#FF0000\">*</font>的表单必填]";

}  // namespace zv::admin
