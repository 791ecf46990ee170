// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';

const b64url = (s: string) => btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
const tokenFor = (claims: object) => `${b64url('{"alg":"RS256"}')}.${b64url(JSON.stringify(claims))}.c2ln`;

describe('the account', () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  it('saves the profile of a new sign-in while a save of the one signed out still hangs', async () => {
    const calls: { command: string; args: unknown; resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
    (globalThis as { window?: unknown }).window = {
      __ZORV__: {
        invoke: (command: string, args: unknown) =>
          new Promise((resolve, reject) => calls.push({ command, args, resolve, reject })),
        listen: () => () => {},
      },
    };
    const { account } = await import('./account.svelte');
    const signIn = async (claims: object) => {
      const done = account.signIn();
      calls.at(-1)!.resolve(tokenFor(claims));
      await new Promise((r) => setTimeout(r, 0));
      return done;
    };
    const saves = () => calls.filter((c) => c.command === 'save_user');

    const ada = signIn({ sub: '1', name: 'Ada' });
    await new Promise((r) => setTimeout(r, 0));
    expect(saves()).toHaveLength(1);
    // The database does not answer; the user signs out and in again as someone else.
    account.signOut();
    const grace = signIn({ sub: '2', name: 'Grace' });
    await new Promise((r) => setTimeout(r, 0));
    expect(account.profile?.uid).toBe('2');
    expect(saves().map((c) => (c.args as { profile: { uid: string } }).profile.uid)).toEqual(['1', '2']);
    saves()[1].reject('mongo upsert: refused');
    await grace;
    expect(account.saveError).toBe('mongo upsert: refused');
    // The old save failing at last says nothing about the new profile.
    saves()[0].reject('mongo upsert: timed out');
    await ada;
    expect(account.saveError).toBe('mongo upsert: refused');
  });
});
