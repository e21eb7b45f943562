// The list protocol of the script library on a stand-in list page: fetching pages with the
// keyword in UTF-8 and the class's own parameters, the newest answer winning, searching from the
// toolbar, ticking every row, and a batch removal asked for, posted, and the list fetched again.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { assertNoProblems, gb2312, launch, openContext, site, waitForMessageBox } from './support.mjs';

const CRLF = '\r\n';

// The list page as the shared frame page writes it: the panel with the empty cell "_list_".
const listPage = [
  '<html>', '<head>',
  '<meta http-equiv="content-type" content="text/html; charset=gb2312" />',
  '<title>Zavio v1.3 - 列表</title>',
  '<link rel="stylesheet" href="images/qd.css" />',
  '<script language="javascript" src="jsnx/jsnx.js"></script>',
  '<script language="javascript">',
  '<!--',
  'jsnx.Caption = "Zavio";',
  'jsnx.Demo = new jsnx.List();',
  'jsnx.Demo.params = function () { return { Sort: this.sort, SortType: this.sortType, Kind: 7 }; };',
  // Counts the answers the page has handled, so that the test can wait for them.
  'window.answered = 0;',
  'jsnx.request = (function (request) { return function (m, a, f, done) {',
  '    request(m, a, f, function (text) { if (done) done(text); window.answered++; }); }; })(jsnx.request);',
  '-->',
  '</script>',
  '</head>',
  '<body>',
  '<form id="frmMain_0" onsubmit="return false">',
  '<table><tr><td class="winT0"><b>所有记录</b> <a href="javascript:void(0)" class="a1" onclick="jsnx.Demo.doPage(jsnx.Demo.page)">刷新</a></td></tr>',
  '<tr class="winT1"><td id="_list_"></td></tr></table>',
  '</form>',
  '</body>', '</html>',
].join(CRLF);

// A fragment of three rows for the request, naming what it was asked for.
function fragment(url) {
  const page = url.searchParams.get('Page');
  const keyword = url.searchParams.get('Keyword');
  const rows = [1, 2, 3].map((id) => `<tr><td><input type="checkbox" id="SeqId" name="SeqId" value="${id}" /></td><td>row ${id}</td></tr>`);
  return ['<table>', `<tr class="winT0"><td id="asked">${page}|${keyword}|${url.searchParams.get('Sort')}|${url.searchParams.get('SortType')}|${url.searchParams.get('Kind')}</td></tr>`,
    ...rows,
    '<tr><td><input type="checkbox" id="all" onclick="chkAll(this)" /></td><td>',
    '<input type="button" id="remove" value="删除" onclick="jsnx.Demo.removeAll(this.form)" />',
    '<input type="button" id="search" value="搜索" onclick="jsnx.Demo.query(this.form)" />',
    `<input type="text" name="Keyword" class="txt" value="${keyword.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;')}" /></td></tr>`,
    '<tr><td><a id="next" href="javascript:void(0)" class="a1" onclick="jsnx.Demo.doPage(2)">下一页</a></td></tr>',
    '</table>'].join(CRLF);
}

describe('the list protocol', () => {
  let browser;
  let context;
  let problems;
  let tab;
  const gets = [];
  const posts = [];
  const answers = [];
  let hold = null;  // a list request held back until released

  before(async () => {
    browser = await launch();
    ({ context, problems } = await openContext(browser));
    const standIn = (url) => url.port === new URL(site.base).port && url.pathname === '/test_list.asp';
    await context.route(standIn, async (route) => {
      const request = route.request();
      const url = new URL(request.url());
      if (request.method() === 'POST') {
        posts.push({ query: url.search, body: request.postData(), type: request.headers()['content-type'] });
        return route.fulfill({ contentType: 'text/xml; charset=utf-8', body: answers.shift() ?? 'OK' });
      }
      if (url.searchParams.get('Handle') === 'list') {
        gets.push(url);
        if (hold && url.searchParams.get('Page') === hold.page) await hold.released;
        return route.fulfill({ contentType: 'text/xml; charset=utf-8', body: fragment(url) });
      }
      return route.fulfill({ contentType: 'text/html', body: gb2312(listPage) });
    });
    tab = await context.newPage();
    tab.on('dialog', (d) => problems.push(`a browser dialog: ${d.message()}`));
    await tab.goto(`${site.base}test_list.asp`);
  });

  after(async () => {
    await browser?.close();
  });

  const asked = () => tab.textContent('#asked');
  const answered = () => tab.evaluate(() => window.answered);
  const waitAnswered = (n) => tab.waitForFunction((count) => window.answered >= count, n);

  it('fetches a page with its keyword and the class parameters into the list cell', async () => {
    await tab.evaluate(() => jsnx.Demo.doPage('x'));
    await tab.waitForSelector('#asked');
    assert.equal(await asked(), '1||0|0|7');
    await tab.fill('input[name=Keyword]', ' 新闻&"<');
    await tab.click('#search');
    await tab.waitForFunction(() => document.getElementById('asked').textContent.includes('新闻'));
    assert.equal(await asked(), '1| 新闻&"<|0|0|7');
    assert.equal(gets.at(-1).search.includes('Keyword=%20%E6%96%B0%E9%97%BB%26%22%3C'), true, gets.at(-1).search);
    assert.equal(await tab.inputValue('input[name=Keyword]'), ' 新闻&"<');

    await tab.click('#next');
    await tab.waitForFunction(() => document.getElementById('asked').textContent.startsWith('2|'));
    assert.equal(await tab.evaluate(() => jsnx.Demo.page), 2);
    await tab.evaluate(() => jsnx.Demo.doSort(1));
    await tab.waitForFunction(() => document.getElementById('asked').textContent.endsWith('|1|0|7'));
    await tab.evaluate(() => jsnx.Demo.doSort(1));
    await tab.waitForFunction(() => document.getElementById('asked').textContent.endsWith('|1|1|7'));
    assertNoProblems(problems);
  });

  it('shows only the answer to the newest request', async () => {
    let release;
    hold = { page: '5', released: new Promise((r) => { release = r; }) };
    const start = await answered();
    await tab.evaluate(() => jsnx.Demo.doPage(5));
    await tab.evaluate(() => jsnx.Demo.doPage(6));
    await tab.waitForFunction(() => document.getElementById('asked').textContent.startsWith('6|'));
    release();
    hold = null;
    await waitAnswered(start + 2);
    assert.ok((await asked()).startsWith('6|'), 'the older answer came last and was dropped');
    assert.equal(await tab.evaluate(() => jsnx.Demo.page), 6);
    assertNoProblems(problems);
  });

  it('removes the ticked rows once asked, and fetches the page again', async () => {
    await tab.click('#remove');
    let box = await waitForMessageBox(tab);
    assert.equal(box.kind, 'warning');
    assert.equal(box.text, '请先选择要操作的记录');
    await tab.click('#jsnx_msgbox_ok');
    assert.equal(posts.length, 0);

    await tab.check('#all');
    assert.equal(await tab.evaluate(() => jsnx.Demo.selected(document.getElementById('frmMain_0'))), '1,2,3');
    await tab.uncheck('input[name=SeqId][value="2"]');
    await tab.click('#remove');
    box = await waitForMessageBox(tab);
    assert.equal(box.text, '确定要删除选中的记录吗？');
    await tab.click('#jsnx_msgbox_cancel');
    assert.equal(posts.length, 0, 'declined: nothing posted');

    const before = gets.length;
    const start = await answered();
    await tab.click('#remove');
    await waitForMessageBox(tab);
    await tab.click('#jsnx_msgbox_ok');
    // The post's answer, then the page's.
    await waitAnswered(start + 2);
    assert.equal(posts.length, 1);
    assert.equal(posts[0].query, '?Handle=remove');
    assert.equal(posts[0].body, 'SeqId=1%2C3');
    assert.match(posts[0].type, /^application\/x-www-form-urlencoded/);
    assert.equal(gets.length, before + 1, 'the list is fetched again');
    assert.equal(gets.at(-1).searchParams.get('Page'), '6');

    // Any answer but OK is the class's refusal, shown as a warning.
    answers.push('您没有删除记录的权限');
    await tab.check('#all');
    await tab.click('#remove');
    await waitForMessageBox(tab);
    await tab.click('#jsnx_msgbox_ok');
    box = await waitForMessageBox(tab);
    assert.equal(box.text, '您没有删除记录的权限');
    await tab.click('#jsnx_msgbox_ok');
    assertNoProblems(problems);
  });
});
