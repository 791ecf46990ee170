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

/** Counts saves, so that views showing what the settings lack (the chat's notice) read them again. */
export const settingsSaves = $state({ count: 0 });

/** Stores the form; the stored copy follows each write. */
export async function saveForm(form: SettingsForm, stored: Record<string, string>): Promise<void> {
  try {
    for (const [key, value] of formWrites(form, stored)) {
      if ((stored[key] ?? '') === value && stored[key] !== undefined) continue;
      await invoke('set_setting', { key, value });
      stored[key] = value;
    }
  } finally {
    settingsSaves.count++;
  }
}
