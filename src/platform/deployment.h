#pragma once
// Values the installed product is configured with, never constants of the program. Read from the
// environment at start (a `.env` file may supply them); a value not supplied is the empty text.
#include <string>

namespace zorv {

struct Deployment {
  std::string app_identifier;             // ZORV_APP_IDENTIFIER: names the data folder
  std::string inhouse_api_key;            // ZORV_INHOUSE_API_KEY
  std::string inhouse_base_url;           // ZORV_INHOUSE_BASE_URL
  std::string default_provider_key;       // ZORV_DEFAULT_PROVIDER_KEY
  std::string default_provider_base_url;  // ZORV_DEFAULT_PROVIDER_BASE_URL
  std::string pub_registry_url;           // ZORV_PUB_REGISTRY_URL
  std::string npm_registry_url;           // ZORV_NPM_REGISTRY_URL
  std::string npm_site_url;               // ZORV_NPM_SITE_URL: the npm website, for documentation links
  std::string google_auth_url;            // ZORV_GOOGLE_AUTH_URL: base of the authorization endpoint
  std::string google_token_url;           // ZORV_GOOGLE_TOKEN_URL: base of the token endpoint
  std::string google_client_id;           // ZORV_GOOGLE_CLIENT_ID: the default OAuth client
  std::string google_client_secret;       // ZORV_GOOGLE_CLIENT_SECRET
};

Deployment deployment_from_env();

}  // namespace zorv
