/*
 * The order page: the order list (searched and paged), an order's detail, orders marked handled
 * or not handled, and their removal. ASCII only.
 */
_import("kobix.Zavio.FormBox");

jsnx.Tabs = ["\u6240\u6709\u8ba2\u5355"];

jsnx.Trade = new jsnx.List({ key: "SeqId" });

jsnx.Trade.states = [["1", "\u5df2\u5904\u7406"], ["0", "\u672a\u5904\u7406"]];

// Asks whether the orders are handled, then posts it for them.
jsnx.Trade.chooseState = function (keys) {
    var self = this;
    var select = FormBox.select("Status", this.states);
    FormBox.open("\u8bbe\u7f6e\u8ba2\u5355\u72b6\u6001", FormBox.table([["\u8ba2\u5355\u72b6\u6001", select]]), [
        ["\u786e  \u5b9a", function () {
            self.post("move", { SeqId: keys, Status: select.value }, function () { self.reload(); });
        }],
        ["\u53d6  \u6d88", null]
    ]);
};

jsnx.Trade.moveAll = function (form) {
    var keys = this.selected(form);
    if (!keys) {
        MsgBox.show(MSG_WARNING, "\u8bf7\u5148\u9009\u62e9\u8981\u64cd\u4f5c\u7684\u8ba2\u5355");
        return;
    }
    this.chooseState(keys);
};

jsnx.Trade.showDetail = function (key) {
    jsnx.request("GET", this.url + "?Handle=detail&SeqId=" + encodeURIComponent(key), null, function (html) {
        FormBox.open("\u8ba2\u5355\u8be6\u60c5", html, [["\u5173  \u95ed", null]]);
    });
};

// The row menu: 1 the detail, 2 the state, 3 the removal.
jsnx.Trade.control = function (select, key) {
    var action = select ? select.value : "0";
    if (select) select.value = "0";
    var self = this;
    if (action == "1") {
        this.showDetail(key);
    } else if (action == "2") {
        this.chooseState(String(key));
    } else if (action == "3") {
        MsgBox.ask("\u786e\u5b9a\u8981\u5220\u9664\u8be5\u8ba2\u5355\u5417\uff1f", function () {
            self.post("remove", { SeqId: key }, function () { self.reload(); });
        });
    }
};

document.addEventListener("DOMContentLoaded", function () { jsnx.Trade.doPage(1); }, false);
