#pragma once

// The ten user-interface languages, in their fixed order.
enum class AppLanguage { en, ko, ja, zhHans, zhHant, de, fr, es, ptBR, it };
