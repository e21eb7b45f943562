// The report windows: opened from the console's menu, each a form of its own whose quick ranges
// and "生成统计" ask the server again; and the hit beacon that every front page fetches.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { assertNoProblems, launch, openContext, site, clickToClose } from './support.mjs';

// The server keeps its days in Asia/Shanghai; so does the administrator's browser here, and the
// dates this file expects.
const zone = 'Asia/Shanghai';
process.env.TZ = zone;

// The date a select pair shows, as [year, month, day] numbers.
async function shownDates(report) {
  return report.evaluate(() => [0, 1].map((n) => ['Year', 'Month', 'Day'].map((part) => {
    const select = document.forms.frmMain.elements[part + n];
    return Number(select.value);
  })));
}

function dayOf(date) {
  return [date.getFullYear(), date.getMonth() + 1, date.getDate()];
}

describe('report windows in the browser', () => {
  let browser;
  let context;
  let problems;
  let page;

  before(async () => {
    browser = await launch();
    ({ context, problems } = await openContext(browser, { timezoneId: zone }));
    context.on('page', (opened) => opened.on('dialog', (d) => problems.push(`a browser dialog: ${d.message()}`)));
    page = await context.newPage();
    await page.goto(`${site.base}admin_login.asp`);
    await page.fill('input[name=Name]', site.name);
    await page.fill('input[name=Password]', site.password);
    await Promise.all([page.waitForURL('**/admin.asp'), page.press('input[name=Password]', 'Enter')]);
    await page.waitForLoadState('load');
  });

  after(async () => {
    await browser?.close();
  });

  it('opens the section report from the menu in a window of its own and asks again by quick range', async () => {
    const left = page.frames().find((f) => f.url().endsWith('admin.asp?Handle=Left'));
    const [report] = await Promise.all([context.waitForEvent('page'), left.click('#vector a:text-is("栏目点击统计")')]);
    await report.waitForLoadState('load');
    assert.ok(report.url().endsWith('admin_record.asp?Handle=Staple'), report.url());
    assert.match(await report.title(), / - 栏目点击统计$/);
    assert.equal(await report.evaluate(() => document.characterSet), 'GBK');
    assert.deepEqual(await report.locator('tr.winT0 td').allTextContents(), ['排行', '栏目名称', '点击次数']);
    const today = new Date();
    const tomorrow = new Date(today.getFullYear(), today.getMonth(), today.getDate() + 1);
    const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
    const todayShown = await shownDates(report);
    assert.deepEqual(todayShown[0], dayOf(today));
    // The default end is tomorrow; on the last day of a year its year is not offered.
    if (tomorrow.getFullYear() === today.getFullYear()) assert.deepEqual(todayShown[1], dayOf(tomorrow));
    await report.screenshot({ path: path.join(site.out, 'record-staple.png') });

    // "昨日" lays yesterday to today on the selects and sends the form.
    await Promise.all([report.waitForURL(/Year0=/), report.click('input[value="昨日"]')]);
    await report.waitForLoadState('load');
    const url = new URL(report.url());
    assert.equal(url.searchParams.get('Handle'), 'Staple');
    assert.deepEqual([0, 1].map((n) => ['Year', 'Month', 'Day'].map((p) => Number(url.searchParams.get(p + n)))),
      [dayOf(yesterday), dayOf(today)]);
    assert.deepEqual(await shownDates(report), [dayOf(yesterday), dayOf(today)]);

    // Another start day and "生成统计": the report of that range.
    await report.selectOption('select[name=Day0]', '1');
    await Promise.all([report.waitForURL(/Day0=1&/), report.click('input[name=SubmitButton]')]);
    await report.waitForLoadState('load');
    assert.equal((await shownDates(report))[0][2], 1);
    await clickToClose(report, 'input[value="关闭窗口"]');
    assertNoProblems(problems);
  });

  it('opens the content report with its row count and the member report with its totals', async () => {
    const left = page.frames().find((f) => f.url().endsWith('admin.asp?Handle=Left'));
    const [content] = await Promise.all([context.waitForEvent('page'), left.click('#vector a:text-is("内容点击统计")')]);
    await content.waitForLoadState('load');
    assert.equal(await content.inputValue('input[name=Total]'), '50');
    await content.fill('input[name=Total]', '7');
    await Promise.all([content.waitForURL(/Total=7/), content.click('input[value="本月"]')]);
    assert.equal(await content.inputValue('input[name=Total]'), '7');
    assert.equal((await shownDates(content))[0][2], 1, 'this month starts on the 1st');
    await content.close();

    const [user] = await Promise.all([context.waitForEvent('page'), left.click('#vector a:text-is("用户访问统计")')]);
    await user.waitForLoadState('load');
    assert.ok(user.url().endsWith('admin_record.asp?Handle=User'));
    const labels = await user.locator('td[width="70%"]').allTextContents();
    assert.deepEqual(labels, ['访问总人数', '栏目点击总数', '内容点击总数', '图片访问总数', '文件下载总数', '首页点击率']);
    await user.screenshot({ path: path.join(site.out, 'record-user.png') });
    await user.close();
    assertNoProblems(problems);
  });

  it('fetches the hit beacon of a front page as an image', async () => {
    const front = await context.newPage();
    const [beacon] = await Promise.all([
      front.waitForResponse((res) => new URL(res.url()).pathname.endsWith('/log.asp')),
      front.goto(`${site.base}index.asp`, { waitUntil: 'load' }),
    ]);
    assert.equal(beacon.status(), 200);
    assert.equal(beacon.headers()['content-type'], 'image/gif');
    assert.equal(new URL(beacon.url()).searchParams.get('File'), 'index');
    await front.close();
    assertNoProblems(problems);
  });
});
