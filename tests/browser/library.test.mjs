// The console's script library in quirks-mode pages shaped like the server's console pages:
// the module loader, tabs, Form.submit into the hidden frame, the answer pages in both forms,
// and the message box. The library, stylesheet and images come from the real server; only the
// pages of console classes that are not built yet are stood in for, on the same origin.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { assertNoProblems, gb2312, launch, messageBox, openContext, site, waitForMessageBox } from './support.mjs';

const CRLF = '\r\n';
const page = (lines) => lines.join(CRLF) + CRLF;

// The head of an answer page, line for line as the console classes write it.
function answerHead(title) {
  return [
    '<html>',
    '<head>',
    '<meta http-equiv="cache-control" content="no-cache" />',
    '<meta http-equiv="cache-control" content="max-age=0" />',
    '<meta http-equiv="content-type" content="text/html; charset=gb2312" />',
    `<title>Zavio v1.3 - ${title}</title>`,
    '<link rel="stylesheet" href="images/qd.css" />',
    '<script language="javascript" src="jsnx/jsnx.js"></script>',
    '<script language="javascript">',
    '<!--',
    '_import("kobix.Zavio.MessageBox");',
    'jsnx.Caption = "Zavio";',
    '-->',
    '</script>',
  ];
}

const answerLoad = [
  '<script language="javascript">', '<!--', 'window.onload = myload;', '-->', '</script>',
  '</head>', '<body class="system2">', '</body>', '</html>',
];

function answerPage(title, body) {
  return page([...answerHead(title), '<script language="javascript">', '<!--', 'function myload()', '{',
    ...body, '}', '-->', '</script>', ...answerLoad]);
}

// A console window page with three panels; panel 1 holds a form aimed at the hidden frame, and
// panel 2 a form that posts the whole page (as the settings page does). No iframe "console".
function windowPage(option) {
  const panel = (n, inner) => [
    `                            <tr id="child_${n}" style="display:none">`,
    '                                <td>', ...inner, '                                </td>',
    '                            </tr>',
  ];
  return page([
    '<html>', '<head>',
    '<meta http-equiv="cache-control" content="no-cache" />',
    '<meta http-equiv="cache-control" content="max-age=0" />',
    '<meta http-equiv="content-type" content="text/html; charset=gb2312" />',
    '<title>Zavio v1.3</title>',
    '<link rel="stylesheet" href="images/qd.css" />',
    '<script language="javascript" src="jsnx/jsnx.js"></script>',
    '<script language="javascript">', '<!--',
    'window.atParse = typeof MsgBox;',
    'jsnx.Caption = "Zavio";',
    `jsnx.Option = ${option};`,
    'jsnx.Tabs = ["\\u5217\\u8868", "\\u65b0\\u5efa", "\\u914d\\u7f6e"];',
    'window.onload = function () { window.loadedWith = typeof MsgBox + "/" + typeof MSG_WARNING; };',
    '-->', '</script>',
    '</head>',
    '<body style="padding:5;margin:0;overflow:auto;border:0">',
    '<table width="100%" border="0" cellpadding="0" cellspacing="0" style="border:1px solid #000000">',
    '    <tr>',
    '        <td align="right" bgcolor="#A2ADC4" style="border-bottom:1px solid #000000;padding-right:1px;padding-top:1px" height="24"><img src="images/qd_cls0.gif" align="absMiddle" onmouseover="this.src=\'images/qd_cls1.gif\'" onmouseout="this.src=\'images/qd_cls0.gif\'" onmousedown="this.src=\'images/qd_cls2.gif\'" onmouseup="this.src=\'images/qd_cls1.gif\'" /></td>',
    '    </tr>',
    '    <tr>',
    '        <td>',
    '            <table width="100%" border="0" cellpadding="0" cellspacing="0">',
    '                <tr>',
    '                    <td height="24" style="background-image:url(images/qd_back4.gif)">&nbsp;</td>',
    '                </tr>',
    '                <tr>',
    '                    <td>',
    '                        <table width="98%" border="0" cellpadding="0" cellspacing="0" align="center">',
    ...panel(0, ['<b id="list">list</b>']),
    ...panel(1, [
      '<form id="frmMain_1" action="test_save.asp?Handle=add&Option=1" method="post" target="console" onsubmit="return(false)">',
      '<input type="text" class="txt" name="Title" value="first" />',
      '<input type="button" class="btn" name="SubmitButton" value="save" onclick="Form.submit(this)" />',
      '</form>',
    ]),
    ...panel(2, [
      '<form id="frmMain_2" action="test_base.asp?Option=2" method="post" onsubmit="return(false)">',
      '<input type="text" class="txt" name="SiteName" value="site" />',
      '<input type="button" class="btn" value="save" onclick="Form.submit(this)" />',
      '</form>',
    ]),
    '                        </table>',
    '                    </td>',
    '                </tr>',
    '            </table>',
    '        </td>',
    '    </tr>',
    '</table>',
    '</body>', '</html>',
  ]);
}

describe('console script library', () => {
  let browser;
  let context;
  let problems;
  let tab;
  const posts = [];
  // What the stand-in console class answers to the next posts, in order.
  const answers = [];

  before(async () => {
    browser = await launch();
    ({ context, problems } = await openContext(browser));
    // Stand-in pages sit beside the real console pages, so their relative paths reach the real files.
    const standIn = (url) => url.port === new URL(site.base).port && /^\/(coop\/)?test_/.test(url.pathname);
    await context.route(standIn, async (route) => {
      const request = route.request();
      const url = new URL(request.url());
      if (request.method() === 'POST') {
        posts.push({ path: url.pathname + url.search, body: request.postData(), frame: request.frame().name() });
        const body = answers.shift();
        assert.ok(body, `no answer prepared for ${url.pathname}`);
        return route.fulfill({ contentType: 'text/html', body: gb2312(body) });
      }
      if (url.pathname === '/test_window.asp') {
        return route.fulfill({ contentType: 'text/html', body: windowPage(url.searchParams.get('Option') ?? '0') });
      }
      if (url.pathname === '/coop/test_window.asp') {
        return route.fulfill({
          contentType: 'text/html',
          body: page(['<html><head><script language="javascript" src="../jsnx/jsnx.js"></script>',
            '<script language="javascript">window.onload = function () { window.ready = typeof MsgBox; };</script>',
            '</head><body></body></html>']),
        });
      }
      if (url.pathname === '/test_early.asp') {
        return route.fulfill({
          contentType: 'text/html',
          body: page(['<html><head><script language="javascript" src="jsnx/jsnx.js"></script>',
            '<script language="javascript">MsgBox.show(MSG_WARNING, "\\u5bc6\\u7801\\u9519\\u8bef");</script>',
            '</head><body class="system2"><input type="button" id="under" value="under" onclick="window.clicked = true" />',
            '</body></html>']),
        });
      }
      return route.fulfill({ status: 404, body: 'no such stand-in page' });
    });
    tab = await context.newPage();
    tab.on('dialog', (dialog) => problems.push(`a browser dialog: ${dialog.message()}`));
  });

  after(async () => {
    await browser?.close();
  });

  it('loads its modules once, ready for the next script of a quirks-mode page, also from a sub-folder', async () => {
    const modules = [];
    const count = (req) => { if (req.url().includes('/jsnx/kobix/')) modules.push(req.url()); };
    context.on('request', count);
    await tab.goto(`${site.base}test_window.asp?Option=1`);
    assert.equal(await tab.evaluate(() => document.compatMode), 'BackCompat');
    assert.equal(await tab.evaluate(() => window.atParse), 'object', 'ready for the next script of the page');
    assert.equal(await tab.evaluate(() => window.loadedWith), 'object/number');

    await tab.goto(`${site.base}coop/test_window.asp`);
    assert.equal(await tab.evaluate(() => window.ready), 'object');
    context.off('request', count);
    assert.deepEqual(modules, [
      `${site.base}jsnx/kobix/Zavio/MessageBox.js`,
      `${site.base}jsnx/kobix/Zavio/MessageBox.js`,
    ], 'one load per page, from the folder of jsnx.js');

    // A name is a dotted list of identifiers; nothing can lead the loader out of its folder.
    const refused = await tab.evaluate(() => {
      const out = [];
      for (const name of ['../images/zv_menu', 'a/b', 'kobix..Zavio', '']) {
        try { _import(name); out.push(`loaded ${name}`); } catch (e) { out.push('refused'); }
      }
      return out;
    });
    assert.deepEqual(refused, ['refused', 'refused', 'refused', 'refused']);
    assertNoProblems(problems);
  });

  it('opens the panel of jsnx.Option, draws a tab per panel and switches between them', async () => {
    await tab.goto(`${site.base}test_window.asp?Option=1`);
    const shown = () => tab.evaluate(() => [0, 1, 2].map((n) => document.getElementById(`child_${n}`).style.display !== 'none'));
    assert.deepEqual(await shown(), [false, true, false]);
    const tabs = await tab.locator('#jsnx_tabs .jsnxTab');
    assert.deepEqual(await tabs.allTextContents(), ['列表', '新建', '配置']);
    assert.equal(await tab.locator('#jsnx_tabs .jsnxTabOn').textContent(), '新建');
    assert.equal(await tab.locator('#jsnx_caption').textContent(), 'Zavio v1.3');

    await tabs.nth(2).click();
    assert.deepEqual(await shown(), [false, false, true]);
    assert.equal(await tab.evaluate(() => jsnx.Option), 2);

    // An option that names no panel opens the first.
    await tab.goto(`${site.base}test_window.asp?Option=7`);
    assert.deepEqual(await shown(), [true, false, false]);
    assertNoProblems(problems);
  });

  it('posts a form into a hidden frame it makes, keeps the button disabled until the answer accepts', async () => {
    await tab.goto(`${site.base}test_window.asp?Option=1`);
    assert.equal(await tab.locator('iframe').count(), 0);
    answers.push(answerPage('\u65b0\u5efa', [
      '    var prt = window.parent;',
      '    var frm = prt.document.getElementById("frmMain_1");',
      '    prt.MsgBox.show(MSG_HINT, "\u4fdd\u5b58\u6210\u529f");',
      '    prt.MsgBox.doAccept(function()',
      '    {',
      '        frm.reset();',
      '        frm.SubmitButton.disabled = false;',
      '    }, true);',
    ]));
    await tab.fill('#frmMain_1 input[name=Title]', 'changed title');
    assert.equal(await tab.evaluate(() => {
      const button = document.getElementById('frmMain_1').SubmitButton;
      button.click();
      return button.disabled;
    }), true, 'disabled while the form is on its way');

    const box = await waitForMessageBox(tab);
    assert.deepEqual(box, { kind: 'hint', title: 'Zavio', text: '保存成功', button: '确定' });
    assert.deepEqual(posts.pop(), { path: '/test_save.asp?Handle=add&Option=1', body: 'Title=changed+title', frame: 'console' });
    assert.equal(await tab.locator('iframe[name=console]').count(), 1);
    assert.equal(await tab.locator('#frmMain_1 [name=SubmitButton]').isDisabled(), true, 'still disabled before the accept');

    await tab.click('#jsnx_msgbox_ok');
    assert.equal(await messageBox(tab), null);
    assert.equal(await tab.locator('#frmMain_1 [name=SubmitButton]').isDisabled(), false);
    assert.equal(await tab.inputValue('#frmMain_1 input[name=Title]'), 'first', 'the accepted answer reset the form');

    // The second post reuses the frame; a warning enables the button at once.
    answers.push(answerPage('\u65b0\u5efa', [
      '    var prt = window.parent;',
      '    var frm = prt.document.getElementById("frmMain_1");',
      '    prt.MsgBox.show(MSG_WARNING, "\u60a8\u6ca1\u6709\u6dfb\u52a0\u7684\u6743\u9650");',
      '    frm.SubmitButton.disabled = false;',
    ]));
    await tab.click('#frmMain_1 [name=SubmitButton]');
    assert.deepEqual(await waitForMessageBox(tab), { kind: 'warning', title: 'Zavio', text: '您没有添加的权限', button: '确定' });
    assert.equal(await tab.locator('iframe[name=console]').count(), 1);
    assert.equal(await tab.locator('#frmMain_1 [name=SubmitButton]').isDisabled(), false);
    await tab.keyboard.press('Enter');
    assert.equal(await messageBox(tab), null, 'Enter on the focused button accepts');
    assertNoProblems(problems);
  });

  it('gives the button back and shows the text when the frame receives no answer page', async () => {
    await tab.goto(`${site.base}test_window.asp?Option=1`);
    answers.push('\u672a\u77e5\u64cd\u4f5c' + CRLF);
    await tab.click('#frmMain_1 [name=SubmitButton]');
    assert.deepEqual(await waitForMessageBox(tab), { kind: 'warning', title: 'Zavio', text: '未知操作', button: '确定' });
    assert.equal(await tab.locator('#frmMain_1 [name=SubmitButton]').isDisabled(), false);
    posts.pop();
    assertNoProblems(problems);
  });

  it('posts a form without a target in its own window, whose answer leads back on accept', async () => {
    await tab.goto(`${site.base}test_window.asp?Option=2`);
    answers.push(page([...answerHead('\u4fdd\u5b58\u914d\u7f6e'),
      '<script language="javascript">', '<!--', 'function myload()', '{',
      '    MsgBox.show(MSG_HINT, "\u57fa\u672c\u914d\u7f6e\u4fdd\u5b58\u6210\u529f");',
      '    MsgBox.setTitle("Zavio");',
      '    MsgBox.doAccept(function()',
      '    {',
      '        location.replace("test_window.asp?Option=2");',
      '    }, true);',
      '}', '-->', '</script>', ...answerLoad]));
    await Promise.all([tab.waitForURL('**/test_base.asp?Option=2'), tab.click('#frmMain_2 .btn')]);
    assert.deepEqual(posts.pop(), { path: '/test_base.asp?Option=2', body: 'SiteName=site', frame: '' });
    assert.deepEqual(await waitForMessageBox(tab), { kind: 'hint', title: 'Zavio', text: '基本配置保存成功', button: '确定' });

    await Promise.all([tab.waitForURL('**/test_window.asp?Option=2'), tab.click('#jsnx_msgbox_ok')]);
    assert.equal(await tab.locator('#child_2').isVisible(), true);
    assertNoProblems(problems);
  });

  it('draws a box asked for before the body once the page has one, over the page and without a dialog', async () => {
    await tab.goto(`${site.base}test_early.asp`);
    const box = await messageBox(tab);
    assert.deepEqual(box, { kind: 'warning', title: '', text: '密码错误', button: '确定' });

    // The veil takes the click meant for the page below.
    const under = await tab.locator('#under').boundingBox();
    await tab.mouse.click(under.x + 2, under.y + 2);
    assert.equal(await tab.evaluate(() => window.clicked === true), false);

    const order = await tab.evaluate(() => {
      const seen = [];
      MsgBox.doAccept(() => seen.push('each'), false);
      MsgBox.doAccept(() => seen.push('once'), true);
      window.seen = seen;
      return seen.length;
    });
    assert.equal(order, 0, 'nothing runs before the accept');
    await tab.keyboard.press('Escape');
    assert.equal(await messageBox(tab), null);
    await tab.evaluate(() => MsgBox.show(MSG_HINT, 'again'));
    await tab.click('#jsnx_msgbox_ok');
    assert.deepEqual(await tab.evaluate(() => window.seen), ['each', 'once', 'each']);
    await tab.mouse.click(under.x + 2, under.y + 2);
    assert.equal(await tab.evaluate(() => window.clicked === true), true, 'the page takes clicks again');
    assertNoProblems(problems);
  });
});
