/*
 * Reads each deployment setting from its ZORV_ environment variable. When env_var gives no value,
 * the setting becomes the empty text, so callers cannot tell an unset variable from an empty one.
 */
#include "platform/deployment.h"

#include "platform/paths.h"

namespace zorv {

Deployment deployment_from_env() {
  auto get = [](const char* name) { return platform::env_var(name).value_or(""); };
  Deployment d;
  d.app_identifier = get("ZORV_APP_IDENTIFIER");
  d.inhouse_api_key = get("ZORV_INHOUSE_API_KEY");
  d.inhouse_base_url = get("ZORV_INHOUSE_BASE_URL");
  d.default_provider_key = get("ZORV_DEFAULT_PROVIDER_KEY");
  d.default_provider_base_url = get("ZORV_DEFAULT_PROVIDER_BASE_URL");
  d.pub_registry_url = get("ZORV_PUB_REGISTRY_URL");
  d.npm_registry_url = get("ZORV_NPM_REGISTRY_URL");
  d.npm_site_url = get("ZORV_NPM_SITE_URL");
  d.google_auth_url = get("ZORV_GOOGLE_AUTH_URL");
  d.google_token_url = get("ZORV_GOOGLE_TOKEN_URL");
  d.google_client_id = get("ZORV_GOOGLE_CLIENT_ID");
  // This secret has a ZORV_ name, so is_program_secret_variable also withholds it from child
  // commands.
  d.google_client_secret = get("ZORV_GOOGLE_CLIENT_SECRET");
  return d;
}

}  // namespace zorv
