// Moving the credentials of a chat prompt into the vault before the prompt reaches the model. The
// scanner answers UTF-8 byte offsets and each value once; the prompt is cut in string positions, and
// every occurrence of a value goes, not only the one reported.
import type { SecretFinding } from '../../lib/native';

export function placeholder(name: string): string {
  return `{{vault:${name}}}`;
}

/**
 * The string position (UTF-16 index) of a UTF-8 byte offset into text; null when the offset is
 * past the end or falls inside a character.
 */
export function byteToIndex(text: string, byte: number): number | null {
  let bytes = 0;
  let i = 0;
  while (i < text.length) {
    if (bytes === byte) return i;
    if (bytes > byte) return null;
    const cp = text.codePointAt(i)!;
    bytes += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    i += cp > 0xffff ? 2 : 1;
  }
  return bytes === byte ? i : null;
}

/** One credential to move: the name it is stored under and every range of the prompt holding it. */
export interface Move {
  finding: SecretFinding;
  /** The vault entry's name: the scanner's, with a number added when another value of this prompt took it. */
  name: string;
  ranges: [number, number][];
}

export type Plan = { ok: true; moves: Move[] } | { ok: false; finding: SecretFinding };

/**
 * Where each high-confidence finding sits in the prompt. A finding whose offsets do not hold its
 * value fails the plan: the prompt must not go out with a credential left in it.
 */
export function planMoves(text: string, findings: SecretFinding[]): Plan {
  const high = findings.filter((f) => f.confidence === 'high');
  const taken: [number, number][] = [];
  const overlaps = (s: number, e: number) => taken.some(([a, b]) => s < b && a < e);
  const moves: Move[] = [];
  const names = new Map<string, number>();
  for (const f of high) {
    const s = byteToIndex(text, f.start);
    const e = byteToIndex(text, f.end);
    if (s === null || e === null || text.slice(s, e) !== f.value || f.value === '' || overlaps(s, e)) return { ok: false, finding: f };
    const ranges: [number, number][] = [[s, e]];
    taken.push([s, e]);
    moves.push({ finding: f, name: '', ranges });
  }
  // The scanner names a value once; its other occurrences go too, where no other finding sits.
  for (const m of moves) {
    const v = m.finding.value;
    for (let at = text.indexOf(v); at !== -1; at = text.indexOf(v, at + v.length)) {
      if (overlaps(at, at + v.length)) continue;
      m.ranges.push([at, at + v.length]);
      taken.push([at, at + v.length]);
    }
  }
  // Two different values under one name would leave one entry: the second gets its own name.
  for (const m of moves) {
    const n = (names.get(m.finding.name) ?? 0) + 1;
    names.set(m.finding.name, n);
    m.name = n === 1 ? m.finding.name : `${m.finding.name}_${n}`;
  }
  return { ok: true, moves };
}

/** The prompt with every range of every move replaced by its placeholder, cut from the end first. */
export function applyMoves(text: string, moves: Move[]): string {
  const cuts = moves.flatMap((m) => m.ranges.map(([s, e]) => ({ s, e, with: placeholder(m.name) })));
  cuts.sort((a, b) => b.s - a.s);
  let out = text;
  for (const c of cuts) out = out.slice(0, c.s) + c.with + out.slice(c.e);
  return out;
}

/**
 * Gives each move a name that leaves what the vault holds intact: a name visible to the project (its
 * own entry or a global one) that holds another value, or that an earlier move of this prompt took,
 * gets the next number. held answers the values stored under a name (none when it is free).
 */
export async function nameAroundStored(moves: Move[], held: (name: string) => Promise<string[]>): Promise<void> {
  const used = new Set<string>();
  for (const m of moves) {
    const base = m.finding.name;
    for (let n = 1; ; n++) {
      const name = n === 1 ? base : `${base}_${n}`;
      if (used.has(name)) continue;
      if ((await held(name)).every((v) => v === m.finding.value)) {
        m.name = name;
        used.add(name);
        break;
      }
    }
  }
}
