import { describe, expect, it } from 'vitest';
import type { SecretFinding } from '../../lib/native';
import { applyMoves, byteToIndex, planMoves } from './prompt-scan';

const utf8 = (s: string) => new TextEncoder().encode(s).length;

// A finding as the scanner reports it: byte offsets of the first occurrence of value.
function found(text: string, value: string, name: string, confidence: 'high' | 'medium' = 'high', from = 0): SecretFinding {
  const at = text.indexOf(value, from);
  const start = utf8(text.slice(0, at));
  return { name, value, start, end: start + utf8(value), label: `${name} label`, confidence };
}

function moved(text: string, findings: SecretFinding[]): string {
  const plan = planMoves(text, findings);
  if (!plan.ok) throw new Error(`plan failed at ${plan.finding.name}`);
  return applyMoves(text, plan.moves);
}

describe('byte offsets become string positions', () => {
  it.each([
    ['ascii', 'key ', 'x'],
    ['é before', 'café é ', 'x'],
    ['emoji before', 'ship it 🚀🚀 ', 'x'],
    ['CJK before', '秘密の鍵は ', 'x'],
  ])('%s', (_, before, after) => {
    const text = before + after;
    expect(byteToIndex(text, utf8(before))).toBe(before.length);
    expect(byteToIndex(text, utf8(text))).toBe(text.length);
  });

  it('refuses an offset inside a character or past the end', () => {
    expect(byteToIndex('é', 1)).toBeNull();
    expect(byteToIndex('🚀', 2)).toBeNull();
    expect(byteToIndex('ab', 3)).toBeNull();
  });
});

describe('moving findings out of a prompt', () => {
  const token = 'ghp_abcdefghijklmnopqrstuvwxyz0123456789';

  it.each([
    ['after é', `Déploie avec ${token} stp`],
    ['after an emoji', `🚀 deploy with ${token} now`],
    ['after CJK', `部署する ${token} です`],
  ])('cuts the value exactly when non-ASCII text comes first (%s)', (_, text) => {
    expect(moved(text, [found(text, token, 'GITHUB_TOKEN')])).toBe(text.replace(token, '{{vault:GITHUB_TOKEN}}'));
  });

  it('replaces adjacent findings without disturbing each other, and every repeat of a value', () => {
    const a = 'sk-proj-aaaaaaaaaaaaaaaaaaaa';
    const b = 'AKIAABCDEFGHIJKLMNOP';
    const text = `é "${a}","${b}" and again ${a}, ${b}`;
    expect(moved(text, [found(text, a, 'OPENAI_API_KEY'), found(text, b, 'AWS_ACCESS_KEY_ID')])).toBe(
      'é "{{vault:OPENAI_API_KEY}}","{{vault:AWS_ACCESS_KEY_ID}}" and again {{vault:OPENAI_API_KEY}}, {{vault:AWS_ACCESS_KEY_ID}}',
    );
  });

  it('keeps medium findings in the prompt', () => {
    const text = 'pwd=abc123';
    const plan = planMoves(text, [found(text, 'abc123', 'PWD', 'medium')]);
    expect(plan).toEqual({ ok: true, moves: [] });
  });

  it('gives a second value under a taken name its own name, so both stay in the vault', () => {
    const a = 'sk-aaaaaaaaaaaaaaaaaaaaaaaa';
    const b = 'sk-bbbbbbbbbbbbbbbbbbbbbbbb';
    const text = `${a} ${b}`;
    expect(moved(text, [found(text, a, 'OPENAI_API_KEY'), found(text, b, 'OPENAI_API_KEY')])).toBe(
      '{{vault:OPENAI_API_KEY}} {{vault:OPENAI_API_KEY_2}}',
    );
  });

  it('fails, naming the finding, when the offsets do not hold the value', () => {
    const text = `é ${token}`;
    const wrong = { ...found(text, token, 'GITHUB_TOKEN'), start: 2, end: 2 + token.length }; // characters, not bytes
    expect(planMoves(text, [wrong])).toEqual({ ok: false, finding: wrong });
  });
});
