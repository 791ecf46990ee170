// The profile shown after a sign-in comes from the ID token's claims, read without checking the
// token's signature: good for showing who signed in and for the saved profile, never as proof of
// identity.
import type { UserProfile } from '../../lib/native';

/** The token's middle part as an object; null when it is not a readable JWT. */
export function tokenClaims(token: string): Record<string, unknown> | null {
  const parts = token.split('.');
  if (parts.length !== 3 || parts[1] === '') return null;
  try {
    const b64 = parts[1].replace(/-/g, '+').replace(/_/g, '/');
    const bin = atob(b64 + '='.repeat((4 - (b64.length % 4)) % 4));
    const bytes = Uint8Array.from(bin, (c) => c.charCodeAt(0));
    const v: unknown = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
    return v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

const text = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);

/** The profile save_user takes; null without a subject to key it by. */
export function profileFromClaims(claims: Record<string, unknown>): UserProfile | null {
  const uid = text(claims.sub);
  if (!uid) return null;
  return { uid, email: text(claims.email), display_name: text(claims.name), photo_url: text(claims.picture), provider: 'google' };
}

/** Up to two letters for the avatar: of the name's first and last words, else of the e-mail address. */
export function initials(profile: Pick<UserProfile, 'display_name' | 'email'>): string {
  const words = (profile.display_name ?? '').trim().split(/\s+/).filter(Boolean);
  const letters = words.length > 1 ? [words[0], words[words.length - 1]] : words;
  const fromName = letters.map((w) => [...w][0]).join('');
  if (fromName) return fromName.toLocaleUpperCase();
  const first = [...(profile.email ?? '').trim()][0];
  return first ? first.toLocaleUpperCase() : '?';
}
