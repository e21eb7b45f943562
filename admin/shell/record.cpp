// IRecord: the report page and its five reports.
#include "shell/record.hpp"

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>

#include "shell/env.hpp"
#include "shell/writers.hpp"
#include "zv/admin/power.hpp"
#include "zv/admin/time.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

using platform::HtmlEncode;
using platform::Variant;
using shared::Echo;
using shared::EchoLine;

namespace {

// Writes the statistics pop-up: one page frame in which handle_key_ selects one of five reports,
// each behind its own permission flag. ReadRange must run first, since it fills range_, which the
// date pickers show and the range queries take their bounds from. Its result, a problem text or an
// empty string, travels to the reports; with a problem no statement is built and the text stands
// in place of the rows, while the pickers are still shown. The three rankings share
// ShowRankingReport, and the MISC report works out its own periods without the range.
constexpr int64_t kDay = 86400;
constexpr int16_t kDefaultTotal = 50;
constexpr int kFirstYear = 2005;
constexpr const char* kVisitCountEntry = "Zavio.VisitCount";
constexpr const char* kTableFrame =
    R"(<table width="100%" border="1" cellpadding="2" cellspacing="0" align="center" )"
    R"(style="border-collapse:collapse" bordercolor="#000000">)";

// Shown in place of the rows when the range cannot be used.
constexpr const char* kBadRange = "统计日期无效或超出范围";
constexpr const char* kEndBeforeStart = "结束时间不能早于起始时间";

// Rounds down for times before 1970 too, where plain division would round towards zero: -1 gives
// -86400, and -86400 stays as it is.
platform::Date Midnight(platform::Date date) {
    const int64_t s = date.seconds;
    return platform::Date{(s >= 0 ? s / kDay : -((-s + kDay - 1) / kDay)) * kDay};
}

std::string Query(std::string_view name) { return shared::Req().QueryString().Get(name); }

std::string Colspan(int span) {
    return span > 1 ? R"( colspan=")" + std::to_string(span) + '"' : std::string();
}

// A value read from the database as the report writes it: nothing for a null.
std::string Cell(const Variant& value) { return shared::ToStr(value); }

bool Allowed(std::string_view flag) { return shared::ToLng(Power().Item(flag)) != 0; }

// The statement through the page's kernel, as every report query runs.
platform::db::RecordsetPtr Run(const std::string& sql) {
    return Kernel().Execute(sql, nullptr, platform::db::kOptionUnspecified);
}

void HeadingCell(std::string_view width, std::string_view text, int span = 1) {
    EchoLine("        <td" +
             (width.empty() ? std::string() : R"( width=")" + std::string(width) + '"') +
             Colspan(span) + "><b>" + std::string(text) + "</b></td>");
}

}  // namespace

IRecord::IRecord() : IConsole("IRecord", "") {}

void IRecord::ShowReport() {
    runtime::IRuntime& kernel = Kernel();
    std::string page_name;
    if (handle_key_ == "staple") {
        page_name = "栏目点击统计";
    } else if (handle_key_ == "content") {
        page_name = "内容点击统计";
    } else if (handle_key_ == "user") {
        page_name = "用户访问统计";
    } else if (handle_key_ == "misc") {
        page_name = "MISC下载统计";
    }

    WriteHeadStart(HtmlEncode(kernel.Env("ProVName")) + " - " + page_name);
    EchoLine(R"(<link rel="stylesheet" href="images/qd.css" />)");
    EchoLine(R"(<script language="javascript" src="jsnx/jsnx.js"></script>)");
    EchoLine(R"(<script language="javascript">)");
    EchoLine("<!--");
    EchoLine(R"(jsnx.Caption = ")" + platform::ScriptStringEncode(kernel.Env("ProName")) + R"(";)");
    EchoLine("-->");
    EchoLine("</script>");
    EchoLine(R"(<script language="javascript" src="images/zv_record.js"></script>)");
    EchoLine("</head>");
    EchoLine(R"(<body class="system2">)");
    EchoLine(R"(<form id="frmMain" action="admin_record.asp" method="get" )"
             "onsubmit=\"return(false)\">");
    // A GET form builds its query from its fields alone, so the handle has to travel as a hidden
    // one. Without it a resubmitted range would come back with no report chosen.
    EchoLine(R"(<input type="hidden" name="Handle" value=")" + HtmlEncode(handle_) + R"(" />)");

    // The range values live until the page's end, whatever the report does.
    struct ReleaseRange {
        std::array<std::shared_ptr<ITime>, 2>& range;
        // Also runs when a report throws. On the normal path the resets further down come first,
        // and these find nothing left to release.
        ~ReleaseRange() {
            range[0].reset();
            range[1].reset();
        }
    } release{range_};
    const std::string problem = ReadRange();

    struct Report {
        std::string_view handle;
        std::string_view flag;
        std::string_view refusal;
    };
    // One row ties a handle to its permission flag and refusal. A new report needs a row here and
    // its own branch in the loop; with the row alone it would fall into the last else and be shown
    // as the MISC report. A handle outside the table leaves the form empty.
    static constexpr Report kReports[] = {
        {"staple", "ViewStapleRecord", "您没有查看栏目点击统计的权限"},
        {"content", "ViewContentRecord", "您没有查看内容点击统计的权限"},
        {"user", "ViewUserRecord", "您没有查看用户访问统计的权限"},
        {"matter", "ViewDownloadRecord", "您没有查看文件下载统计的权限"},
        {"misc", "ViewMISCRecord", "您没有查看MISC下载统计的权限"},
    };
    for (const Report& report : kReports) {
        if (report.handle != handle_key_) continue;
        if (!Allowed(report.flag)) {
            WriteMessageWindow(report.refusal);
        } else if (report.handle == "staple") {
            ShowStapleRecord(problem);
        } else if (report.handle == "content") {
            ShowContentRecord(problem);
        } else if (report.handle == "user") {
            ShowUserRecord(problem);
        } else if (report.handle == "matter") {
            ShowMatterRecord(problem);
        } else {
            ShowMiscRecord();
        }
        break;
    }
    range_[0].reset();
    range_[1].reset();
    EchoLine("</form>");
    EchoLine("</body>");
    EchoLine("</html>");
}

// Turns the query's Year, Month and Day with the suffix n into midnight of that day in range_[n],
// which must already exist. A date such as 30 February ends in the catch, and the value may then
// be only partly set.
bool IRecord::ReadRangeEnd(std::size_t n) {
    const std::string end = std::to_string(n);
    ITime& value = *range_[n];
    try {
        // The day goes to 1 first, so that every date on the way to the one asked for exists.
        value.SettmDay(1);
        value.SettmYear(shared::ToInt(Variant(Query("Year" + end))));
        value.SettmMonth(shared::ToInt(Variant(Query("Month" + end))));
        value.SettmDay(shared::ToInt(Variant(Query("Day" + end))));
        // A new ITime holds the present moment. Without clearing its time of day, the same day
        // chosen at both ends could compare as unequal in ReadRange.
        value.SettmHour(0);
        value.SettmMinute(0);
        value.SettmSecond(0);
    } catch (const platform::ComError&) {
        return false;  // a part beyond 16 bits, or parts that name no date
    }
    // No year, or one before the first Timeval: today.
    if (value.tmYear() < 1970) value.SetDateX(Midnight(platform::Now()));
    return true;
}

std::string IRecord::ReadRange() {
    range_[0] = std::make_shared<ITime>();
    range_[1] = std::make_shared<ITime>();
    // Both ends are read before either is judged. Joining the calls in one condition would skip
    // the second after a failed first, and the end pickers would then not show what was asked for.
    const bool start_ok = ReadRangeEnd(0);
    const bool end_ok = ReadRangeEnd(1);
    if (!start_ok || !end_ok) return kBadRange;
    try {
        if (range_[0]->TimeX() == range_[1]->TimeX()) {
            // The same day at both ends means that whole day: 3 May to 3 May becomes 3 May 00:00
            // to 4 May 00:00, and the end pickers show the moved date. Two different days are left
            // alone, so the end is the midnight at which the end day begins.
            range_[1]->SetDateX(platform::Date{range_[0]->DateX().seconds + kDay});
        }
        if (range_[1]->TimeX() < range_[0]->TimeX()) return kEndBeforeStart;
    } catch (const platform::ComError&) {
        return kBadRange;  // beyond the last Timeval
    }
    return {};
}

// The two bounds go into the SQL as bare numbers. TimeX can throw for a date it cannot express, so
// the reports ask for them only when the problem text is empty.
std::string IRecord::Startime() const { return std::to_string(range_[0]->TimeX()); }
std::string IRecord::Stoptime() const { return std::to_string(range_[1]->TimeX()); }

// Zero or less falls back to 50, so the rankings are never asked for an empty or negative number
// of rows.
int16_t IRecord::ReadTotal() const {
    const int16_t total = shared::ToInt(Variant(Query("Total")));
    return total <= 0 ? kDefaultTotal : total;
}

// The field names have to match those ReadRangeEnd asks for: n = 1 gives Year1, Month1 and Day1.
// The selected options come from range_ and not from the query, so the pickers show the range
// after ReadRange has adjusted it.
void IRecord::ShowDateSelects(std::size_t n) {
    const ITime& value = *range_[n];
    const std::string end = std::to_string(n);
    const auto select = [&](std::string_view name, int first, int last, int16_t selected) {
        EchoLine(R"(<select name=")" + std::string(name) + end + R"(">)");
        for (int i = first; i <= last; ++i) {
            const std::string text = std::to_string(i);
            std::string line = R"(<option value=")";
            line += text;
            line += '"';
            line += SelectedAttr(i == selected);
            line += ">" + text + "</option>";
            EchoLine(line);
        }
        EchoLine("</select>");
    };
    const int this_year = ITime().tmYear();
    // A year outside the list, such as 1999, marks no option, and the browser then shows the
    // first, 2005.
    select("Year", kFirstYear, this_year, value.tmYear());
    select("Month", 1, 12, value.tmMonth());
    select("Day", 1, 31, value.tmDay());
}

// The two spans must add up to the width of the table they are used in: 2 and 1 in a ranking with
// one sum, 2 and 2 in the one with two sums, 1 and 1 in the user report.
void IRecord::ShowRangeRows(int label_span, int select_span) {
    static constexpr std::string_view kLabels[] = {"起始时间", "结束时间"};
    for (std::size_t n = 0; n < 2; ++n) {
        EchoLine(R"(    <tr class="winT1">)");
        EchoLine("        <td" + Colspan(label_span) + ">" + std::string(kLabels[n]) + "</td>");
        EchoLine("        <td" + Colspan(select_span) + ">");
        ShowDateSelects(n);
        EchoLine("        </td>");
        EchoLine("    </tr>");
    }
}

void IRecord::ShowButtons(int span) {
    static constexpr std::string_view kQuick[] = {"今日", "昨日", "本周", "上周",
                                                  "本月", "上月", "所有"};
    EchoLine(R"(    <tr class="winT2">)");
    EchoLine("        <td" + Colspan(span) + ">");
    for (std::size_t i = 0; i < std::size(kQuick); ++i) {
        // The script receives the position and not the caption, from 0 for 今日 to 6 for 所有, so the
        // order of kQuick is an agreement with FastRecord.
        EchoLine(R"(<input type="button" value=")" + std::string(kQuick[i]) +
                 R"(" class="btn" onclick="FastRecord(this.form, )" + std::to_string(i) + ")\" />");
    }
    EchoLine(R"(<input name="SubmitButton" type="button" value="生成统计" class="btn" )"
             "onclick=\"Form.submit(this)\" />");
    EchoLine(
        "<input type=\"button\" value=\"关闭窗口\" class=\"btn\" onclick=\"window.close()\" />");
    EchoLine("        </td>");
    EchoLine("    </tr>");
}

void IRecord::ShowTotalRow(int label_span, int input_span, int16_t total) {
    EchoLine(R"(    <tr class="winT1">)");
    EchoLine("        <td" + Colspan(label_span) + ">统计个数</td>");
    EchoLine("        <td" + Colspan(input_span) + R"(><input type="text" name="Total" value=")" +
             std::to_string(total) + R"(" class="txt" maxlength="3" /></td>)");
    EchoLine("    </tr>");
}

void IRecord::ShowProblemRow(std::string_view problem, int span) {
    EchoLine(R"(    <tr class="winT1">)");
    EchoLine("        <td" + Colspan(span) + R"( align="center"><font color="#FF0000">)" +
             std::string(problem) + "</font></td>");
    EchoLine("    </tr>");
}

// Expects the title as the first column and then as many totals as sums says. The place counts
// rows in the order the database returns them, so equal totals still get different places. An
// empty result writes no row.
void IRecord::ShowRankedRows(const std::string& sql, int sums) {
    platform::db::RecordsetPtr rs = Run(sql);
    // Titles come from the site's sections, contents and media, some of them typed by members.
    int32_t place = 0;
    while (!rs->Eof()) {
        ++place;
        EchoLine(R"(    <tr class="winT1">)");
        EchoLine("        <td>" + std::to_string(place) + "</td>");
        EchoLine("        <td>" + HtmlEncode(Cell(rs->Field(0))) + "</td>");
        for (int i = 1; i <= sums; ++i)
            EchoLine(R"(        <td align="right">)" + Cell(rs->Field(i)) + "</td>");
        EchoLine("    </tr>");
        rs->MoveNext();
    }
    rs->Close();
}

// The columns are the place, the title and one for each heading in sums, so the headings must
// match the totals that the query selects in number and order. Reports that limit their rows pass
// total, which brings the input for that limit.
void IRecord::ShowRankingReport(std::string_view title, std::initializer_list<Heading> sums,
                                std::string_view problem, const std::function<std::string()>& query,
                                std::optional<int16_t> total) {
    const int columns = 2 + static_cast<int>(sums.size());
    EchoLine(kTableFrame);
    EchoLine(R"(    <tr class="winT0">)");
    HeadingCell("10%", "排行");
    HeadingCell("60%", title);
    for (const Heading& sum : sums) HeadingCell(sum.width, sum.text);
    EchoLine("    </tr>");
    // The statement is built for a usable range only: the ends of another may not convert.
    if (problem.empty()) {
        ShowRankedRows(query(), columns - 2);
    } else {
        ShowProblemRow(problem, columns);
    }
    if (total) ShowTotalRow(2, columns - 2, *total);
    ShowRangeRows(2, columns - 2);
    ShowButtons(columns);
    EchoLine("</table>");
}

// Sections are listed without a limit, so no total is passed and no input for it appears.
void IRecord::ShowStapleRecord(std::string_view problem) {
    ShowRankingReport("栏目名称", {{"30%", "点击次数"}}, problem, [this] {
        std::string sql =
            "SELECT Title,SUM(Hit) FROM $(Table) WHERE Intime>=$(Startime) AND Intime<=$(Stoptime) "
            "GROUP BY Title "
            "ORDER BY SUM(Hit) DESC";
        sql = platform::Replace(sql, "$(Table)", "ZAVIO_STAPLE_LOG");
        sql = platform::Replace(sql, "$(Startime)", Startime());
        return platform::Replace(sql, "$(Stoptime)", Stoptime());
    });
}

// One total both limits the statement and fills the input, so the page shows the number it was
// made with. The lambda may refer to the local value because ShowRankingReport calls it before
// returning.
void IRecord::ShowContentRecord(std::string_view problem) {
    const int16_t total = ReadTotal();
    ShowRankingReport(
        "内容标题", {{"30%", "点击次数"}}, problem,
        [&] {
            return shared::BuildSelect(total, "Title,SUM(Hit)", "ZAVIO_CONTENT_LOG",
                                       "Intime>=" + Startime() + " AND Intime<=" + Stoptime(),
                                       "Title", "SUM(Hit) DESC");
        },
        total);
}

// Ranked by downloads although the clicks stand first: a file with 2 clicks and 9 downloads comes
// above one with 50 clicks and 3 downloads.
void IRecord::ShowMatterRecord(std::string_view problem) {
    const int16_t total = ReadTotal();
    ShowRankingReport(
        "文件名称", {{"15%", "点击次数"}, {"15%", "下载次数"}}, problem,
        [&] {
            return shared::BuildSelect(total, "Title,SUM(Hit),SUM(Download)", "ZAVIO_MATTER_LOG",
                                       "Intime>=" + Startime() + " AND Intime<=" + Stoptime(),
                                       "Title", "SUM(Download) DESC");
        },
        total);
}

void IRecord::ShowUserRecord(std::string_view problem) {
    EchoLine(kTableFrame);
    EchoLine(R"(    <tr class="winT0">)");
    HeadingCell("", "用户访问统计", 2);
    EchoLine("    </tr>");
    const auto row = [](std::string_view label, const std::string& value) {
        EchoLine(R"(    <tr class="winT1">)");
        EchoLine(R"(        <td width="70%">)" + std::string(label) + "</td>");
        EchoLine(R"(        <td width="30%" align="right">)" + value + "</td>");
        EchoLine("    </tr>");
    };
    if (problem.empty()) {
        std::string sql =
            "SELECT COUNT(UserId),SUM(SHit),SUM(CHit),SUM(VHit),SUM(DHit) FROM $(Table) WHERE "
            "Intime>=$(Startime) AND "
            "Intime<=$(Stoptime)";
        sql = platform::Replace(sql, "$(Table)", "ZAVIO_USER_LOG");
        sql = platform::Replace(sql, "$(Startime)", Startime());
        sql = platform::Replace(sql, "$(Stoptime)", Stoptime());
        platform::db::RecordsetPtr rs = Run(sql);
        static constexpr std::string_view kLabels[] = {"访问总人数", "栏目点击总数", "内容点击总数",
                                                       "图片访问总数", "文件下载总数"};
        // No test for an empty result is needed: a query of totals without GROUP BY yields one row
        // even when nothing matches, with a count of 0 and null sums, which print as empty cells.
        // The labels follow the order of the selected columns.
        for (int i = 0; i < 5; ++i) row(kLabels[i], Cell(rs->Field(i)));
        rs->Close();
    } else {
        ShowProblemRow(problem, 2);
    }
    ShowRangeRows(1, 1);
    ShowButtons(2);
    // Stands outside the range: the number covers all users' visits and is shown even when the
    // dates cannot be used.
    row("首页点击率", std::to_string(GetVisitCount()));
    EchoLine("</table>");
}

void IRecord::ShowMiscRecord() {
    const platform::Date today = Midnight(platform::Now());
    const platform::Date yesterday{today.seconds - kDay};
    // The first of the month, as the text "YYYY-MM-01" of today reads back.
    const std::string first_text = shared::FormatDate(today, "YYYY-MM-01");
    // In "2024-05-01", 10 characters long, the first 4 give the year and the two from position 5
    // the month. Measuring from the end keeps this right for a year of another length.
    const std::chrono::year_month_day first{
        std::chrono::year{std::stoi(first_text.substr(0, first_text.size() - 6))},
        std::chrono::month{
            static_cast<unsigned>(std::stoi(first_text.substr(first_text.size() - 5, 2)))},
        std::chrono::day{1}};
    // sys_days counts days from 1970, so 1 May 2024 is day 19844, and times 86400 that makes
    // 1714521600 seconds.
    const platform::Date month{int64_t{std::chrono::sys_days{first}.time_since_epoch().count()} *
                               kDay};

    const auto stamp = [](platform::Date d) { return std::to_string(shared::DateToStamp(d)); };
    // A mark that the statement does not contain is simply not replaced, so periods without an
    // end, or without either bound, pass empty strings.
    const auto fill = [](std::string sql, const std::string& start, const std::string& stop) {
        sql = platform::Replace(sql, "$(Table)", "ZAVIO_MISC_LOG");
        sql = platform::Replace(sql, "$(Startime)", start);
        return platform::Replace(sql, "$(Stoptime)", stop);
    };
    const std::string since =
        "SELECT ServiceId,COUNT(SeqId) FROM $(Table) WHERE Intime>=$(Startime) GROUP BY ServiceId";
    struct Period {
        std::string_view label;
        std::string sql;
    };
    const Period periods[] = {
        {"今日统计", fill(since, stamp(today), {})},
        {"昨日统计", fill("SELECT ServiceId,COUNT(SeqId) FROM $(Table) WHERE Intime>=$(Startime) "
                          "AND Intime<=$(Stoptime) GROUP BY "
                          "ServiceId",
                          stamp(yesterday), stamp(today))},
        {"本月统计", fill(since, stamp(month), {})},
        {"所有统计",
         fill("SELECT ServiceId,COUNT(SeqId) FROM $(Table) GROUP BY ServiceId", {}, {})},
    };

    EchoLine(kTableFrame);
    EchoLine(R"(    <tr class="winT0">)");
    HeadingCell("", "MISC下载统计", 2);
    EchoLine("    </tr>");
    for (const Period& period : periods) {
        EchoLine(R"(    <tr class="winT1">)");
        Echo(R"(        <td width="70%">)");
        Echo(period.label);
        EchoLine("</td>");
        EchoLine(R"(        <td width="30%">)");
        platform::db::RecordsetPtr rs = Run(period.sql);
        // The result holds only services with entries in the period, so a period without downloads
        // leaves its cell empty.
        while (!rs->Eof()) {
            EchoLine("            业务代码[" + HtmlEncode(Cell(rs->Field(0))) + "]下载 " +
                     Cell(rs->Field(1)) + " 次<br/>");
            rs->MoveNext();
        }
        rs->Close();
        EchoLine("        </td>");
        EchoLine("    </tr>");
    }
    EchoLine(R"(    <tr class="winT2">)");
    EchoLine(R"(        <td colspan="4"><input type="button" value="关闭窗口" class="btn" )"
             "onclick=\"window.close()\" /></td>");
    EchoLine("    </tr>");
    EchoLine("</table>");
}

// Sums the users' visit counts when the cache has no entry and otherwise returns the stored
// number, so later visits do not show while the entry remains. A count of 0 is kept as well, since
// it is a value and not Empty.
int32_t IRecord::GetVisitCount() const {
    const Variant entry = shared::GetAppCache(kVisitCountEntry);
    if (!entry.IsEmpty()) return shared::ToLng(entry);
    const int32_t count =
        shared::ToLng(Variant(shared::GetFirstValue("SELECT SUM(VisitCount) FROM ZAVIO_USER")));
    shared::SetAppCache(kVisitCountEntry, Variant(count));
    return count;
}

}  // namespace zv::admin
