/*
 * The partner page: the partner list (the script library's list protocol) with each partner's
 * edit form, removal and setup window, and the configuration panel that opens sections to
 * partners, filled from the section page's rows. ASCII only.
 */
_import("kobix.Zavio.FormBox");
document.write('<script language="javascript" src="images/zv_coop0.js"></' + 'script>');
_import("kobix.Zavio.Kernel");

// "Partner list", "Partner settings".
jsnx.Tabs = ["\u5408\u4f5c\u5217\u8868", "\u5408\u4f5c\u8bbe\u7f6e"];

jsnx.Coop = new jsnx.List({ url: jsnx.ScriptName || jsnx.self(), key: "CoopId" });

// The three sortable columns by the numbers the headings send.
jsnx.Coop.columns = ["CoopId", "StapleHit", "ContentHit"];

jsnx.Coop.params = function () {
    return { Sort: this.columns[this.sort] || "CoopId", SortType: this.sortType };
};

jsnx.Coop.control = function (select, key) {
    var choice = select.value;
    select.value = "0";
    if (choice == "1") this.edit(key);
    if (choice == "2") this.remove(key);
    if (choice == "3") this.setup(key);
};

// The edit form served by the class, in a box; its fields are posted in GB2312 as a form of
// this page would send them.
jsnx.Coop.edit = function (key) {
    var self = this;
    jsnx.request("GET", this.url + "?Handle=modify&CoopId=" + encodeURIComponent(key), null, function (text) {
        var body = CoopBox.open("\u7f16\u8f91\u5408\u4f5c", text, []);
        var form = CoopBox.form("frmTemplet");
        if (!form) {
            CoopBox.close();
            MsgBox.show(MSG_WARNING, Coop.text(text));
            return;
        }
        form.elements["Cancel"].onclick = function () { CoopBox.close(); };
        form.elements["Accept"].onclick = function () {
            var fields = {};
            var names = ["Domain", "Email", "Phone", "Query"];
            for (var i = 0; i < names.length; i++) fields[names[i]] = form.elements[names[i]].value;
            Coop.post(self.url + "?Handle=modify&CoopId=" + encodeURIComponent(key), fields, true, function (error) {
                if (error) {
                    MsgBox.show(MSG_WARNING, error);
                    return;
                }
                CoopBox.close();
                self.reload();
            });
        };
        if (body) form.elements["Domain"].focus();
    });
};

jsnx.Coop.remove = function (key) {
    var self = this;
    // "Delete this partner and its page elements?"
    MsgBox.ask("\u786e\u5b9a\u8981\u5220\u9664\u8be5\u5408\u4f5c\u65b9\u53ca\u5176\u9875\u9762\u5143\u7d20\u5417\uff1f", function () {
        self.post("remove", { CoopId: key }, function () { self.reload(); });
    });
};

jsnx.Coop.setup = function (key) {
    jsnx.Kernel.open(this.url + "?Handle=setup&CoopId=" + encodeURIComponent(key), "coop_setup", 660, 520);
};

// The configuration panel: every section in tree order, open ones on the right.
jsnx.Coop.sections = function () {
    var form = document.getElementById("frmMain_1");
    if (!form) return;
    jsnx.request("GET", "admin_staple.asp?Handle=tree", null, function (text) {
        var rows;
        try {
            rows = JSON.parse(text);
        } catch (e) {
            MsgBox.show(MSG_WARNING, "\u680f\u76ee\u6570\u636e\u65e0\u6cd5\u8bfb\u53d6");
            return;
        }
        var children = {};
        for (var i = 0; i < rows.length; i++) (children[rows[i].Follow] = children[rows[i].Follow] || []).push(rows[i]);
        var source = form.elements["Source"];
        var effect = form.elements["Effect"];
        source.innerHTML = "";
        effect.innerHTML = "";
        var walk = function (parent, depth) {
            var list = children[parent] || [];
            for (var j = 0; j < list.length; j++) {
                var row = list[j];
                var indent = new Array(depth + 1).join("\u3000");
                (row.Coop == 1 ? effect : source).appendChild(Coop.option(row.SeqId, indent + row.Title));
                walk(row.SeqId, depth + 1);
            }
        };
        walk(0, 0);
    });
};

jsnx.Coop.config = function (button) {
    var form = button.form;
    var options = form.elements["Effect"].options;
    var ids = [];
    for (var i = 0; i < options.length; i++) ids.push(options[i].value);
    button.disabled = true;
    Coop.post(this.url + "?Handle=config", { SeqId: ids.join(",") }, false, function (error) {
        button.disabled = false;
        // "The settings are saved".
        MsgBox.show(error ? MSG_WARNING : MSG_HINT, error || "\u914d\u7f6e\u4fdd\u5b58\u6210\u529f");
    });
};

document.addEventListener("DOMContentLoaded", function () {
    jsnx.Coop.doPage(1);
    jsnx.Coop.sections();
}, false);
