import { afterEach, describe, expect, it } from 'vitest';
import { initials, profileFromClaims, tokenClaims } from './claims';

const b64url = (s: string) => btoa(String.fromCharCode(...new TextEncoder().encode(s))).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
const jwt = (claims: object) => `${b64url('{"alg":"RS256"}')}.${b64url(JSON.stringify(claims))}.sig`;

describe('the ID token', () => {
  it('gives the profile save_user stores, from its claims', () => {
    const claims = tokenClaims(jwt({ sub: '1098', email: 'zoë@example.com', name: 'Zoë Ünal', picture: 'https://x/p.png', email_verified: true }));
    expect(profileFromClaims(claims!)).toEqual({
      uid: '1098',
      email: 'zoë@example.com',
      display_name: 'Zoë Ünal',
      photo_url: 'https://x/p.png',
      provider: 'google',
    });
    expect(profileFromClaims({ sub: '7' })).toEqual({ uid: '7', email: null, display_name: null, photo_url: null, provider: 'google' });
    expect(profileFromClaims({ email: 'a@b.c' })).toBeNull();
    expect(profileFromClaims({ sub: 7 })).toBeNull();
  });

  it('is not read when it is no JWT', () => {
    for (const t of ['', 'abc', 'a.b', 'a..c', `a.${b64url('[1]')}.c`, `a.${b64url('not json')}.c`, 'a.!!!.c', 'eyJhbGciOiJSUzI1NiJ9.fake-id-token.sig'])
      expect(tokenClaims(t), t).toBeNull();
  });

  it('makes initials of the name, else of the e-mail address', () => {
    const cases: [string | null, string | null, string][] = [
      ['Ada Lovelace', null, 'AL'],
      ['Ada Byron King Lovelace', 'a@b.c', 'AL'],
      ['ada', null, 'A'],
      ['  ', 'émile@example.com', 'É'],
      [null, null, '?'],
    ];
    for (const [display_name, email, want] of cases) expect(initials({ display_name, email })).toBe(want);
  });
});

describe('the account', () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  // A bridge whose sign-in answers when the test says.
  function bridge() {
    const calls: [string, unknown][] = [];
    let answer!: (v: unknown) => void;
    (globalThis as { window?: unknown }).window = {
      __ZORV__: {
        invoke(cmd: string, args: unknown) {
          calls.push([cmd, args]);
          if (cmd === 'google_sign_in') return new Promise((r) => (answer = r));
          if (cmd === 'save_user') return Promise.reject('MONGODB_URI not set (put it in the .env file)');
          return Promise.resolve(null);
        },
        listen: () => () => {},
      },
    };
    return { calls, answer: (v: unknown) => answer(v) };
  }

  it('drops an answer that comes after the user stopped waiting, and keeps a failed save beside the sign-in', async () => {
    const { account } = await import('./account.svelte');
    const b = bridge();
    const first = account.signIn();
    expect(account.waiting).toBe(true);
    account.dismiss();
    b.answer(jwt({ sub: 'late' }));
    await first;
    expect(account.profile).toBeNull();
    expect(account.waiting).toBe(false);

    const second = account.signIn();
    b.answer(jwt({ sub: '42', name: 'Ada Lovelace', email: 'ada@example.com' }));
    await second;
    expect(account.signedIn).toBe(true);
    expect(b.calls.at(-1)).toEqual(['save_user', { profile: { uid: '42', email: 'ada@example.com', display_name: 'Ada Lovelace', photo_url: null, provider: 'google' } }]);
    expect(account.saveError).toBe('MONGODB_URI not set (put it in the .env file)');
    expect(account.profile?.uid).toBe('42');

    account.signOut();
    expect(account.signedIn).toBe(false);
    expect(account.profile).toBeNull();
  });
});
