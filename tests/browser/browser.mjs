// Debian's chromium, headless, with nothing of its own going on: no GPU, no
// network of its own, no updates, no sync, a profile of its own that is
// removed afterwards. The sandbox is left out only for root, which Chromium
// refuses to sandbox.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

export const Chromium = '/usr/bin/chromium';

export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'quarlen-chromium-'));
  const args = [
    '--headless=new',
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
    `--user-data-dir=${profile}`,
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: Chromium,
    headless: true,
    args,
    // The profile is the one given above.
    ignoreDefaultArgs: ['--user-data-dir'],
    protocolTimeout: 60000,
  });
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
