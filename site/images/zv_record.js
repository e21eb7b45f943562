/*
 * The report window: quick date ranges laid on the six date selects of the report form. ASCII only.
 *
 * The server counts a range from the start day's 00:00:00 up to and including the end day's
 * 00:00:00, so every quick range names as its end the day after the last day it covers.
 */

// Selects the option of the value, adding it when the select lacks it (the end of a range that
// covers today lies in next year on the last day of a year).
function setRecordSelect(select, value) {
    if (!select) return;
    value = String(value);
    for (var i = 0; i < select.options.length; i++) {
        if (select.options[i].value == value) {
            select.selectedIndex = i;
            return;
        }
    }
    var option = document.createElement("option");
    option.value = value;
    option.text = value;
    select.appendChild(option);
    select.selectedIndex = select.options.length - 1;
}

function setRecordDate(form, n, date) {
    setRecordSelect(form.elements["Year" + n], date.getFullYear());
    setRecordSelect(form.elements["Month" + n], date.getMonth() + 1);
    setRecordSelect(form.elements["Day" + n], date.getDate());
}

function addRecordDays(date, days) {
    return new Date(date.getFullYear(), date.getMonth(), date.getDate() + days);
}

// The first and the day after the last day of quick range n: 0 today, 1 yesterday, 2 this week,
// 3 last week (weeks begin on Monday), 4 this month, 5 last month, 6 the whole log.
function recordRange(n, now) {
    var today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
    var tomorrow = addRecordDays(today, 1);
    var monday = addRecordDays(today, -((today.getDay() + 6) % 7));
    var first = new Date(today.getFullYear(), today.getMonth(), 1);
    switch (n) {
        case 1: return [addRecordDays(today, -1), today];
        case 2: return [monday, tomorrow];
        case 3: return [addRecordDays(monday, -7), monday];
        case 4: return [first, tomorrow];
        case 5: return [new Date(first.getFullYear(), first.getMonth() - 1, 1), first];
        case 6: return [new Date(2005, 0, 1), tomorrow];
        default: return [today, tomorrow];
    }
}

// Lays quick range n on the form's selects and sends the form.
function FastRecord(form, n) {
    if (!form) return false;
    var range = recordRange(parseInt(n, 10), new Date());
    setRecordDate(form, 0, range[0]);
    setRecordDate(form, 1, range[1]);
    return Form.submit(form);
}
