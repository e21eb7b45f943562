/*
 * The site's topics and sections as the console's pages use them: the rows that the section
 * page's class serves (admin_staple.asp?Handle=tree) in the front site's order, the group rule
 * of the administrator, and section selects filled from them. ASCII only.
 *
 * A row: SeqId, Title, List, Category, Coop, Follow, Hidden, Mark, Group, Serial, Sort (the order
 * of its children) and Hit. A page sets jsnx.Share, jsnx.Power and jsnx.Group for the group rule.
 */
if (!jsnx.Staple) jsnx.Staple = {
    url: "admin_staple.asp",
    rows: [],
    byId: {},
    children: {},

    // Takes the rows (an array the page may add to) and indexes them.
    index: function (rows) {
        this.rows = rows;
        this.byId = {};
        this.children = {};
        for (var i = 0; i < rows.length; i++) this.byId[rows[i].SeqId] = rows[i];
        for (var j = 0; j < rows.length; j++) {
            var parent = this.byId[rows[j].Follow] ? rows[j].Follow : 0;
            (this.children[parent] = this.children[parent] || []).push(rows[j]);
        }
        for (var id in this.children) this.children[id].sort(this.order(this.byId[id]));
    },

    // The front site's order of a parent's children; topics by Serial.
    order: function (parent) {
        var sort = parent ? parent.Sort || 0 : 3;
        return function (a, b) {
            if (sort == 1) return b.SeqId - a.SeqId;
            if (sort == 2) return (b.Hit || 0) - (a.Hit || 0) || a.SeqId - b.SeqId;
            if (sort == 3) return (a.Serial || 0) - (b.Serial || 0) || a.SeqId - b.SeqId;
            return a.SeqId - b.SeqId;
        };
    },

    // Fetches the rows; done gets them once indexed.
    load: function (done) {
        var self = this;
        jsnx.request("GET", this.url + "?Handle=tree", null, function (text) {
            var rows;
            try {
                rows = JSON.parse(text);
            } catch (e) {
                MsgBox.show(MSG_WARNING, "\u680f\u76ee\u6570\u636e\u65e0\u6cd5\u8bfb\u53d6");
                return;
            }
            self.index(rows);
            if (done) done(rows);
        });
    },

    get: function (id) {
        return this.byId[id] || null;
    },

    // With sections managed per group, an administrator who is not a full one works in his
    // group's rows only.
    own: function (row) {
        return !(jsnx.Share == 1 && jsnx.Power != 1) || row.Group == jsnx.Group;
    },

    // A row of his own, or one above a row of his own (its path).
    visible: function (row) {
        if (this.own(row)) return true;
        var below = this.children[row.SeqId] || [];
        for (var i = 0; i < below.length; i++) {
            if (this.visible(below[i])) return true;
        }
        return false;
    },

    depth: function (row) {
        var n = 0;
        for (var up = this.byId[row.Follow]; up; up = this.byId[up.Follow]) n++;
        return n;
    },

    indent: function (row) {
        return new Array(this.depth(row) + 1).join("\u3000");
    },

    // The administrator's own rows in tree order.
    ordered: function () {
        var out = [];
        var self = this;
        var walk = function (parent) {
            var list = self.children[parent] || [];
            for (var i = 0; i < list.length; i++) {
                if (self.own(list[i])) out.push(list[i]);
                walk(list[i].SeqId);
            }
        };
        walk(0);
        return out;
    },

    // Fills a select with the administrator's rows, indented by depth, after the first option
    // ([value, text]) when given; the choice is kept, or else chosen is picked.
    fill: function (select, first, chosen) {
        if (!select) return;
        var keep = select.value || (chosen ? String(chosen) : "");
        select.options.length = 0;
        if (first) select.options.add(new Option(first[1], first[0]));
        var rows = this.ordered();
        for (var i = 0; i < rows.length; i++) {
            select.options.add(new Option(this.indent(rows[i]) + rows[i].Title, rows[i].SeqId));
        }
        if (keep) select.value = keep;
        if (select.selectedIndex < 0 && select.options.length) select.selectedIndex = 0;
    }
};
