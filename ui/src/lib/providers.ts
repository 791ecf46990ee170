// The providers the settings offer, each with the base URL and model it starts from. The key, base
// URL and model the user last gave a provider are kept under ai.key.<id>, ai.base.<id> and
// ai.defmodel.<id>; the in-house provider's come from the deployment, seeded at first start.
export interface ProviderPreset {
  id: string;
  label: string;
  baseUrl: string;
  model: string;
}

export const PROVIDERS: readonly ProviderPreset[] = [
  { id: 'zorv', label: 'Zorv', baseUrl: '', model: 'zorv-k2' },
  { id: 'deepseek', label: 'DeepSeek', baseUrl: 'https://api.deepseek.com', model: 'deepseek-chat' },
  { id: 'openai', label: 'OpenAI', baseUrl: 'https://api.openai.com/v1', model: 'gpt-4o' },
  { id: 'anthropic', label: 'Anthropic', baseUrl: 'https://api.anthropic.com', model: 'claude-sonnet-4-5' },
  { id: 'openrouter', label: 'OpenRouter', baseUrl: 'https://openrouter.ai/api/v1', model: 'openai/gpt-4o' },
  { id: 'local', label: 'Local server (OpenAI-compatible)', baseUrl: 'http://localhost:11434/v1', model: '' },
  { id: 'custom', label: 'Custom', baseUrl: '', model: '' },
];

export const keyOf = (id: string) => `ai.key.${id}`;
export const baseOf = (id: string) => `ai.base.${id}`;
export const modelOf = (id: string) => `ai.defmodel.${id}`;

export interface ProviderChoice {
  id: string;
  apiKey: string;
  baseUrl: string;
  model: string;
}

const blank = (v: string | undefined) => v === undefined || v.trim() === '';

/** What a provider starts from: what the user gave it before, else its preset. */
export function providerChoice(settings: Record<string, string>, id: string): ProviderChoice {
  const preset = PROVIDERS.find((p) => p.id === id) ?? PROVIDERS[PROVIDERS.length - 1];
  return {
    id: preset.id,
    apiKey: settings[keyOf(preset.id)] ?? '',
    baseUrl: blank(settings[baseOf(preset.id)]) ? preset.baseUrl : settings[baseOf(preset.id)],
    model: blank(settings[modelOf(preset.id)]) ? preset.model : settings[modelOf(preset.id)],
  };
}

/** The active provider as stored: ai.provider with the active key, base URL and model. */
export function activeChoice(settings: Record<string, string>): ProviderChoice {
  const id = blank(settings['ai.provider']) ? 'zorv' : settings['ai.provider'];
  const known = PROVIDERS.some((p) => p.id === id) ? id : 'custom';
  const fallback = providerChoice(settings, known);
  return {
    id: known,
    apiKey: settings['ai.api_key'] ?? fallback.apiKey,
    baseUrl: blank(settings['ai.base_url']) ? fallback.baseUrl : settings['ai.base_url'],
    model: blank(settings['ai.model']) ? fallback.model : settings['ai.model'],
  };
}

/**
 * The settings writes that make a choice the active provider and remember it for that provider. A
 * space typed or pasted around the base URL or the model id is never part of it, and the provider
 * would refuse it.
 */
export function choiceWrites(c: ProviderChoice): [string, string][] {
  const baseUrl = c.baseUrl.trim();
  const model = c.model.trim();
  return [
    ['ai.provider', c.id],
    ['ai.api_key', c.apiKey],
    ['ai.base_url', baseUrl],
    ['ai.model', model],
    [keyOf(c.id), c.apiKey],
    [baseOf(c.id), baseUrl],
    [modelOf(c.id), model],
  ];
}

/** Why a typed base URL cannot reach a provider, or null; a blank one is left to the caller. */
export function baseUrlProblem(url: string): string | null {
  const t = url.trim();
  if (t === '') return null;
  if (!/^https?:\/\/[^/\s]/i.test(t)) return 'The base URL must start with http:// or https://, for example https://api.openai.com/v1.';
  if (/\s/.test(t)) return 'The base URL must not hold spaces.';
  return null;
}

/**
 * What the active provider still lacks before a task can reach it: a base URL, a key (a server on
 * this machine takes none) and a model. Empty when it is ready.
 */
export function providerGaps(settings: Record<string, string>): ('base_url' | 'api_key' | 'model')[] {
  const c = activeChoice(settings);
  const gaps: ('base_url' | 'api_key' | 'model')[] = [];
  if (blank(c.baseUrl)) gaps.push('base_url');
  // A server on this machine takes no key, as the worker sees it.
  const loopback = /localhost|127\.0\.0\.1/.test(c.baseUrl);
  if (c.id !== 'local' && !loopback && blank(c.apiKey)) gaps.push('api_key');
  if (blank(c.model)) gaps.push('model');
  return gaps;
}

export const setupNeeded = (settings: Record<string, string>) => providerGaps(settings).length > 0;

// The provider refusing the key, the credit, the plan or the rate, not knowing the model or the path
// (a 404, or an error body with 200 from a local server asked at the wrong path), or not answering
// at all: the settings can help.
const PROVIDER_TROUBLE =
  /^(No API key set|Provider error \((200|401|402|403|404|429)\b|LLM request failed:|Could not reach |Provider returned (401|402|403|404|429)\b)/;

export function providerTrouble(message: string): boolean {
  return PROVIDER_TROUBLE.test(message);
}
