import { describe, expect, it } from 'vitest';
import { activeChoice, baseUrlProblem, choiceWrites, providerChoice } from './providers';

describe('provider settings', () => {
  const seeded = {
    'ai.provider': 'zorv',
    'ai.api_key': 'k-seed',
    'ai.base_url': 'https://inhouse.example',
    'ai.model': 'zorv-k2',
    'ai.key.zorv': 'k-seed',
    'ai.base.zorv': 'https://inhouse.example',
    'ai.defmodel.zorv': 'zorv-k2',
  };

  it('the active provider is what is stored, an unknown id counting as custom', () => {
    expect(activeChoice(seeded)).toEqual({ id: 'zorv', apiKey: 'k-seed', baseUrl: 'https://inhouse.example', model: 'zorv-k2' });
    expect(activeChoice({ 'ai.provider': 'someone-else', 'ai.base_url': 'http://x' }).id).toBe('custom');
    expect(activeChoice({}).id).toBe('zorv');
  });

  it('a provider starts from what the user gave it before, else from its preset', () => {
    const cases: [Record<string, string>, string, { apiKey: string; baseUrl: string; model: string }][] = [
      [seeded, 'deepseek', { apiKey: '', baseUrl: 'https://api.deepseek.com', model: 'deepseek-chat' }],
      [{ ...seeded, 'ai.key.deepseek': 'sk-d', 'ai.defmodel.deepseek': 'deepseek-reasoner' }, 'deepseek', { apiKey: 'sk-d', baseUrl: 'https://api.deepseek.com', model: 'deepseek-reasoner' }],
      [{ 'ai.base.openai': '   ' }, 'openai', { apiKey: '', baseUrl: 'https://api.openai.com/v1', model: 'gpt-4o' }],
      [seeded, 'zorv', { apiKey: 'k-seed', baseUrl: 'https://inhouse.example', model: 'zorv-k2' }],
    ];
    for (const [settings, id, expected] of cases) expect(providerChoice(settings, id), id).toMatchObject(expected);
  });

  it('choosing a provider stores it as active and remembers it under its id', () => {
    const writes = new Map(choiceWrites({ id: 'anthropic', apiKey: 'sk-a ', baseUrl: 'https://api.anthropic.com', model: 'claude-x' }));
    expect(Object.fromEntries(writes)).toEqual({
      'ai.provider': 'anthropic',
      'ai.api_key': 'sk-a ',
      'ai.base_url': 'https://api.anthropic.com',
      'ai.model': 'claude-x',
      'ai.key.anthropic': 'sk-a ',
      'ai.base.anthropic': 'https://api.anthropic.com',
      'ai.defmodel.anthropic': 'claude-x',
    });
  });

  it('a space around the base URL or the model id is not stored with it', () => {
    const writes = Object.fromEntries(choiceWrites({ id: 'custom', apiKey: 'k', baseUrl: ' https://llm.example/v1 \n', model: '\tgpt-4o ' }));
    expect(writes).toMatchObject({
      'ai.base_url': 'https://llm.example/v1',
      'ai.base.custom': 'https://llm.example/v1',
      'ai.model': 'gpt-4o',
      'ai.defmodel.custom': 'gpt-4o',
    });
  });

  it('a base URL that cannot reach a provider is named as such', () => {
    const cases: [string, boolean][] = [
      ['', false],
      ['   ', false],
      ['https://api.openai.com/v1', false],
      ['http://localhost:11434/v1/', false],
      [' HTTPS://api.deepseek.com ', false],
      ['api.openai.com/v1', true],
      ['localhost:11434/v1', true],
      ['ftp://files.example', true],
      ['https://', true],
      ['https:///v1', true],
      ['https://api.example.com/v1 beta', true],
    ];
    for (const [url, bad] of cases) expect(baseUrlProblem(url) !== null, url).toBe(bad);
  });
});
