// The settings form: the values as stored, the values as edited, what saving writes, and whether
// anything is unsaved.
import { invoke } from '../../lib/native';
import { activeChoice, choiceWrites, providerChoice, type ProviderChoice } from '../../lib/providers';

export interface SettingsForm {
  choice: ProviderChoice;
  reasoning: string;
  routeAuto: boolean;
  cheapModel: string;
  cheapBase: string;
  cheapKey: string;
  baseDir: string;
}

export function formFrom(settings: Record<string, string>): SettingsForm {
  return {
    choice: activeChoice(settings),
    reasoning: settings['ai.reasoning'] ?? 'off',
    routeAuto: settings['ai.route.auto'] !== 'false',
    cheapModel: settings['ai.cheap.model'] ?? '',
    cheapBase: settings['ai.cheap.base_url'] ?? '',
    cheapKey: settings['ai.cheap.api_key'] ?? '',
    baseDir: settings['projects.base_dir'] ?? '',
  };
}

/** The writes that store a form; cheap-model keys stay absent until the user gives one. */
export function formWrites(form: SettingsForm, stored: Record<string, string>): [string, string][] {
  const writes: [string, string][] = [
    ...choiceWrites(form.choice),
    ['ai.reasoning', form.reasoning],
    ['ai.route.auto', form.routeAuto ? 'true' : 'false'],
    ['ai.cheap.model', form.cheapModel.trim()],
    ['ai.cheap.base_url', form.cheapBase.trim()],
    ['ai.cheap.api_key', form.cheapKey],
    ['projects.base_dir', form.baseDir.trim()],
  ];
  return writes.filter(([key, value]) => !(key.startsWith('ai.cheap.') && value === '' && stored[key] === undefined));
}

/** Whether the form differs from the one loaded (or last saved). */
export function formDirty(form: SettingsForm, loaded: SettingsForm): boolean {
  return JSON.stringify(form) !== JSON.stringify(loaded);
}

/**
 * The form once the settings are read again after another program may have changed them: each field
 * the user has not edited takes the value stored now, each one edited keeps the edit. Gives the form
 * as stored now, against which edits are then told.
 */
export function followStored(form: SettingsForm, loaded: SettingsForm, settings: Record<string, string>): SettingsForm {
  const now = formFrom(settings);
  const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);
  for (const key of Object.keys(now) as (keyof SettingsForm)[]) {
    if (same(form[key], loaded[key]) && !same(form[key], now[key])) (form as unknown as Record<string, unknown>)[key] = structuredClone(now[key]);
  }
  return now;
}

/** Counts saves, so that views showing what the settings lack (the chat's notice) read them again. */
export const settingsSaves = $state({ count: 0 });

// Each address and the key sent to it.
const KEY_OF_ADDRESS: [string, string][] = [
  ['ai.base_url', 'ai.api_key'],
  ['ai.cheap.base_url', 'ai.cheap.api_key'],
];

/**
 * The writes a save makes, in order. A key and the address it is sent to are separate writes: a save
 * cut between them (the program killed, a full disk) must never leave a key beside an address it was
 * not given for. So when an address changes, the stored key is blanked first and the key written last.
 */
export function saveWrites(form: SettingsForm, stored: Record<string, string>): [string, string][] {
  const all = formWrites(form, stored);
  const changed = all.filter(([key, value]) => !((stored[key] ?? '') === value && stored[key] !== undefined));
  const first: [string, string][] = [];
  const last: [string, string][] = [];
  for (const [address, key] of KEY_OF_ADDRESS) {
    if (!changed.some(([k]) => k === address)) continue;
    const wanted = all.find(([k]) => k === key);
    const held = stored[key] ?? '';
    if (held !== '') first.push([key, '']);
    if (wanted && (held !== '' || changed.includes(wanted))) last.push(wanted);
  }
  const moved = new Set(last.map(([k]) => k));
  return [...first, ...changed.filter(([k]) => !moved.has(k)), ...last];
}

/** Stores the form; the stored copy follows each write. */
export async function saveForm(form: SettingsForm, stored: Record<string, string>): Promise<void> {
  try {
    for (const [key, value] of saveWrites(form, stored)) {
      await invoke('set_setting', { key, value });
      stored[key] = value;
    }
  } finally {
    settingsSaves.count++;
  }
}
