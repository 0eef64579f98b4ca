/*
 * Produces repeatable news feeds, share quotes and a programme schedule from constant tables. The
 * stories of each market and language pair are generated together on first use: a hash of the
 * story id picks companies, cities and figures, which fill text templates, and later lookups only
 * read the result. Quotes are not stored but computed from symbol and minute, so the same pair
 * gives the same price in every run. Story times are fixed, while quotes and schedule follow the
 * time the caller passes. Rows of the text tables are matched to kMarkets and kLanguages by
 * position, so their orders must stay in step.
 */
#include "demo_catalogue.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace vellmore::demo {
namespace {

// Each market and language pair gets a block of 100 ids counted from here, so a feed must not hold
// more than 100 stories or its ids would run into the next block.
constexpr std::int64_t kFirstId = 7200000;
constexpr int kCategories = 8;

// Every feed ends at this moment (minutes after midnight of kLatestDay) and runs backwards.
constexpr int kLatestDay = 15; // December 2026
// 18:40, that is minute 1120 of the day; the newest story of every feed carries exactly this time.
constexpr int kLatestMinute = 18 * 60 + 40;

// Prices are kept as text because the number of decimals matters as well as the value. centre and
// previousClose must have equally many decimals, since quoteFor() subtracts their step counts
// directly: 3.482 and 3.441 become 3482 - 3441 = 41.
struct QuoteBase {
    std::string_view symbol;
    std::string_view name;
    std::string_view centre;        // the price the quote moves around
    std::string_view previousClose; // what change and change_pct are measured against
    std::string_view currency;
    // This and the two fields below are passed on as written and never parsed, so suffixes and
    // thousands commas are fine here but not in the two prices.
    std::string_view pe;
    std::string_view marketCap;
    std::string_view revenue;
};

// One entry per market, in the order of kMarkets. Companies and cities are picked by a hash modulo
// the array size, so changing a size reshuffles the picks in all feeds.
struct MarketFlavour {
    std::array<std::string_view, 5> companies;
    std::array<std::string_view, 4> cities;
    std::array<std::string_view, 2> publishers;
    std::string_view currency;
};

// clang-format off
// Invented companies and newsrooms. Only the share-price reports (kMoveTitles) name companies
// that have a quote, and they say no more than how the share traded.
const std::array<MarketFlavour, kMarkets.size()> kFlavours = {{
    {{"Northgate Holdings", "Meridian Freight", "Altamira Chemicals", "Copperline Mining",
      "Bluewater Insurance"},
     {"London", "New York", "Frankfurt", "Singapore"},
     {"Vellmore Wire", "Northgate Markets Desk"},
     "USD"},
    {{"Kalevipoeg Data", "Pirita Freight", "Emajõe Energia", "Saaremaa Foods", "Toompea Capital"},
     {"Tallinn", "Tartu", "Pärnu", "Narva"},
     {"Vellmore Tallinn", "Toompea Business Daily"},
     "EUR"},
    {{"Daugava Timber", "Kurzeme Shipping", "Gauja Dairy", "Vidzeme Wind", "Rīga Fintech"},
     {"Riga", "Liepāja", "Daugavpils", "Jelgava"},
     {"Vellmore Riga", "Daugava Financial Review"},
     "EUR"},
    {{"Nemunas Grid", "Vilnius Payments", "Kaunas Bioworks", "Amber Coast Retail",
      "Klaipėda Terminals"},
     {"Vilnius", "Kaunas", "Klaipėda", "Šiauliai"},
     {"Vellmore Vilnius", "Neris Business News"},
     "EUR"},
    {{"Fjordline Salmon", "Norrsken Steel", "Aurora Batteries", "Kvarken Ferries",
      "Saimaa Forest"},
     {"Stockholm", "Oslo", "Helsinki", "Copenhagen"},
     {"Vellmore Nordic", "Öresund Markets"},
     "SEK"},
    {{"Albion Grocers", "Pennine Rail", "Severn Tidal Power", "Mercia Insurance",
      "Castlegate Homes"},
     {"London", "Manchester", "Edinburgh", "Bristol"},
     {"Vellmore London", "Ludgate Financial"},
     "GBP"},
    {{"Rhône Aéro", "Garonne Logistique", "Maison Lavandier", "Banque Saint-Clair",
      "Vercors Énergie"},
     {"Paris", "Lyon", "Toulouse", "Marseille"},
     {"Vellmore Paris", "Le Quai Financier"},
     "EUR"},
    {{"Cascade Cloud", "Prairie Rail", "Gulf Harbor Energy", "Liberty Biotech",
      "Great Lakes Steel"},
     {"New York", "Chicago", "Houston", "San Francisco"},
     {"Vellmore New York", "Hudson Market Wire"},
     "USD"},
}};

// Labels by language, one per category: earnings, markets, policy, energy, deals, tech,
// banking, shipping.
const std::array<std::array<std::string_view, kCategories>, kLanguages.size()> kLabels = {{
    {"Earnings", "Markets", "Policy", "Energy", "Deals", "Tech", "Banking", "Shipping"},
    {"Tulemused", "Turud", "Poliitika", "Energeetika", "Tehingud", "Tehnoloogia", "Pangandus",
     "Laevandus"},
    {"Tulos", "Markkinat", "Politiikka", "Energia", "Yrityskaupat", "Teknologia", "Pankit",
     "Merenkulku"},
    {"Resultat", "Marknader", "Politik", "Energi", "Affärer", "Teknik", "Bank", "Sjöfart"},
    {"Résultats", "Marchés", "Politique", "Énergie", "Fusions", "Tech", "Banques", "Maritime"},
    {"Ergebnisse", "Märkte", "Politik", "Energie", "Übernahmen", "Technik", "Banken",
     "Schifffahrt"},
}};

// Headline formats by language and category.
const std::array<std::array<std::string_view, kCategories>, kLanguages.size()> kTitles = {{
    {"{co} lifts {q} operating profit {pct}% as orders recover",
     "{city} shares edge higher; {co} gains {pct}%",
     "Regulator opens review of {co} pricing",
     "{co} signs {amt} MW wind power supply deal",
     "{co} agrees {cur} {amt} million takeover of smaller rival",
     "{co} to hire {amt} engineers for new {city} hub",
     "{co} trims loan margins as deposit growth slows",
     "{co} adds {amt} summer sailings from {city}"},
    {"{co} kasvatas {q} ärikasumit {pct}%",
     "Börs: {co} aktsia kallines {pct}%",
     "Järelevalve alustas {co} hinnakujunduse ülevaatust",
     "{co} sõlmis {amt} MW tuuleenergia lepingu",
     "{co} ostab konkurendi {amt} miljoni eest ({cur})",
     "{co} palkab uude arenduskeskusesse {amt} inseneri",
     "{co} langetab laenumarginaale",
     "{co} lisab suveks {amt} väljumist"},
    {"{co} kasvatti liikevoittoaan {pct} % ({q})",
     "Pörssi: {co} nousi {pct} %",
     "Viranomainen tarkastelee yhtiön {co} hinnoittelua",
     "{co} solmi {amt} MW:n tuulivoimasopimuksen",
     "{co} ostaa kilpailijansa {amt} miljoonalla ({cur})",
     "{co} palkkaa {amt} insinööriä uuteen kehityskeskukseen",
     "{co} laskee lainamarginaalejaan",
     "{co} lisää kesäksi {amt} vuoroa"},
    {"{co} ökar rörelseresultatet med {pct} % ({q})",
     "Börsen: {co} steg {pct} %",
     "Tillsynsmyndighet granskar prissättningen hos {co}",
     "{co} tecknar vindkraftsavtal på {amt} MW",
     "{co} köper konkurrent för {cur} {amt} miljoner",
     "{co} anställer {amt} ingenjörer till nytt center i {city}",
     "{co} sänker sina lånemarginaler",
     "{co} lägger till {amt} avgångar från {city} i sommar"},
    {"{co} augmente son résultat opérationnel de {pct} % ({q})",
     "Bourse : {co} progresse de {pct} %",
     "Le régulateur examine les tarifs de {co}",
     "{co} signe un contrat éolien de {amt} MW",
     "{co} rachète un concurrent pour {amt} millions {cur}",
     "{co} va recruter {amt} ingénieurs à {city}",
     "{co} réduit ses marges sur les prêts",
     "{co} ajoute {amt} traversées au départ de {city} cet été"},
    {"{co} steigert operativen Gewinn um {pct} % ({q})",
     "Börse: {co} legt {pct} % zu",
     "Aufsicht prüft Preisgestaltung von {co}",
     "{co} schließt Windstromvertrag über {amt} MW",
     "{co} übernimmt Konkurrenten für {amt} Mio. {cur}",
     "{co} stellt {amt} Ingenieure für neues Zentrum in {city} ein",
     "{co} senkt Kreditmargen",
     "{co} plant {amt} zusätzliche Abfahrten ab {city}"},
}};

// Summary formats by language; two variants each.
const std::array<std::array<std::string_view, 2>, kLanguages.size()> kSummaries = {{
    {"{co} announced the move in {city} on Tuesday. Analysts called it a {pct}% swing for the "
     "quarter and expect more detail at the next results call.",
     "The update from {co} came earlier than expected. Traders in {city} said it changes the "
     "outlook for the sector, though volumes stayed thin."},
    {"{co} teatas muudatusest teisipäeval. Analüütikute hinnangul tähendab see kvartalis {pct}% "
     "muutust.",
     "{co} uudis tuli oodatust varem. Maaklerite sõnul muudab see sektori väljavaadet."},
    {"{co} kertoi muutoksesta tiistaina. Analyytikoiden mukaan se tarkoittaa {pct} %:n muutosta "
     "neljännekselle.",
     "{co} julkisti tiedon odotettua aiemmin. Välittäjien mukaan se muuttaa alan näkymiä."},
    {"{co} meddelade beskedet i tisdags. Analytiker räknar med en effekt på {pct} % för "
     "kvartalet.",
     "Beskedet från {co} kom tidigare än väntat. Mäklare i {city} säger att det ändrar utsikterna "
     "för branschen."},
    {"{co} a annoncé la mesure mardi à {city}. Les analystes y voient un effet de {pct} % sur le "
     "trimestre.",
     "L'annonce de {co} est arrivée plus tôt que prévu. Selon les courtiers, elle modifie les "
     "perspectives du secteur."},
    {"{co} gab den Schritt am Dienstag in {city} bekannt. Analysten rechnen mit einem Effekt von "
     "{pct} % im Quartal.",
     "Die Mitteilung von {co} kam früher als erwartet. Händler sehen veränderte Aussichten für die "
     "Branche."},
}};

// English body paragraphs by category.
const std::array<std::string_view, kCategories> kBodyLead = {
    "{co} reported operating profit up {pct}% in {q}, helped by a recovery in orders from "
    "industrial customers and lower freight costs. Revenue rose more slowly, and the company "
    "kept its full-year guidance unchanged.",
    "Shares in {co} rose {pct}% in {city} trading, outpacing the broader index. Volumes were "
    "about a third above the thirty-day average as investors rotated into cyclical names.",
    "The competition authority said it would review how {co} sets prices for business "
    "customers. The company said it welcomed the review and would cooperate fully.",
    "{co} signed a long-term agreement for {amt} MW of wind power, covering about half of its "
    "electricity use from next year. Terms were not disclosed.",
    "{co} agreed to buy a smaller rival for {cur} {amt} million in cash, subject to approval by "
    "competition authorities. The deal is expected to close in the second half of the year.",
    "{co} will hire {amt} software and hardware engineers for a new development hub in {city}, "
    "the company said, adding that recruitment starts next month.",
    "{co} cut the margin on new loans by a tenth of a percentage point, following similar moves "
    "by larger lenders. Deposit growth slowed to {pct}% from a year earlier.",
    "{co} will add {amt} sailings from {city} over the summer season, citing strong advance "
    "bookings and the return of tour groups.",
};

// These paragraphs are inserted without going through Fill, so a placeholder such as {city} would
// appear literally in the story.
const std::array<std::string_view, 4> kBodyAnalyst = {
    "Analysts at Harbour Street Securities said the figures were slightly ahead of consensus, "
    "though they cautioned that the comparison base was weak.",
    "\"It is a step in the right direction, but one quarter does not make a trend,\" said Mara "
    "Ilves, an equity analyst at Ostrava Partners.",
    "Brokers said the news had been partly expected after comments from management at an "
    "investor day in the autumn.",
    "Credit analysts at Lindqvist Research said the balance sheet leaves room for further steps "
    "without straining ratings.",
};

// Unlike the analyst paragraphs, these do go through Fill, so placeholders work here.
const std::array<std::string_view, 3> kBodyOutlook = {
    "The company publishes its next interim report in February.",
    "A spokesperson declined to comment on market speculation beyond the statement.",
    "Management will present the plan to investors at a capital markets day in {city} next "
    "spring.",
};

// Quoted companies: the price the quote moves around and the previous close it is measured
// against, both written with the number of decimals the quote keeps.
const std::vector<QuoteBase> kQuotes = {
    {"NOKIA.HE", "Nokia Oyj", "3.482", "3.441", "EUR", "14.2", "19.5B", "22.3B"},
    {"ERIC-B.ST", "Telefonaktiebolaget LM Ericsson", "71.86", "72.40", "SEK", "16.8", "239.4B",
     "247.9B"},
    {"EQNR.OL", "Equinor ASA", "268.40", "265.25", "NOK", "7.9", "742.1B", "1,102.5B"},
    {"NOVO-B.CO", "Novo Nordisk A/S", "512.30", "519.00", "DKK", "24.6", "2,290.0B", "290.4B"},
    {"VOLV-B.ST", "AB Volvo", "281.10", "278.70", "SEK", "11.3", "571.6B", "526.8B"},
    {"SAMPO.HE", "Sampo Oyj", "9.164", "9.112", "EUR", "13.9", "24.7B", "9.6B"},
    {"DNB.OL", "DNB Bank ASA", "224.60", "225.80", "NOK", "9.1", "334.8B", "79.3B"},
    {"LHV1T.TL", "LHV Group AS", "3.765", "3.740", "EUR", "8.4", "1.2B", "0.31B"},
    {"TAL1T.TL", "Tallink Grupp AS", "0.585", "0.589", "EUR", "9.7", "0.43B", "0.79B"},
    {"EFT1T.TL", "Enefit Green AS", "2.920", "2.890", "EUR", "18.5", "0.77B", "0.21B"},
    {"TKM1T.TL", "Tallinna Kaubamaja Grupp AS", "10.60", "10.60", "EUR", "10.9", "0.43B",
     "0.89B"},
    {"IGN1L.VL", "Ignitis grupė AB", "21.15", "20.90", "EUR", "6.8", "1.53B", "2.31B"},
    {"TEL1L.VL", "Telia Lietuva AB", "1.715", "1.725", "EUR", "12.4", "1.0B", "0.45B"},
    {"APG1L.VL", "Apranga APB", "2.640", "2.620", "EUR", "9.2", "0.15B", "0.27B"},
    {"GRD1R.RG", "Grindeks AS", "13.80", "14.00", "EUR", "15.1", "0.13B", "0.21B"},
};

// Exchanges by symbol suffix: the city that trades them and the markets whose feeds report on
// them. The global feed reports on every quoted company.
struct Exchange {
    // Compared with the end of the symbol, case included; the leading dot keeps it from matching
    // letters of the ticker itself.
    std::string_view suffix;
    std::string_view city;
    // Has to be spelled exactly like a code in kMarkets, or no feed but the global one would
    // report on the companies of this exchange.
    std::string_view market;
};
// No suffix here is the ending of another, so the order of the rows does not matter.
const std::array<Exchange, 7> kExchanges = {{
    {".HE", "Helsinki", "nordics"},
    {".ST", "Stockholm", "nordics"},
    {".OL", "Oslo", "nordics"},
    {".CO", "Copenhagen", "nordics"},
    {".TL", "Tallinn", "ee"},
    {".RG", "Riga", "lv"},
    {".VL", "Vilnius", "lt"},
}};

// Share-price reports on quoted companies, by language: a rise and a fall.
const std::array<std::array<std::string_view, 2>, kLanguages.size()> kMoveTitles = {{
    {"{co} shares climb {pct}% in {city} trading",
     "{co} slips {pct}% as {city} market turns lower"},
    {"Börs: {co} aktsia tõusis {pct}%", "Börs: {co} aktsia langes {pct}%"},
    {"{co} nousi {pct} % vilkkaassa kaupankäynnissä", "{co} laski {pct} % voitonkotiutusten myötä"},
    {"{co} stiger {pct} % i {city}", "{co} faller {pct} % i {city}"},
    {"{co} gagne {pct} % à {city}", "{co} recule de {pct} % à {city}"},
    {"{co} steigt in {city} um {pct} %", "{co} gibt in {city} {pct} % nach"},
}};

// Indexed by language and then direction, 0 for a rise and 1 for a fall. The titles, these
// summaries and kMoveLead share that index, so swapping a pair in one table would make headline
// and text contradict each other.
const std::array<std::array<std::string_view, 2>, kLanguages.size()> kMoveSummaries = {{
    {"Shares in {co} rose {pct}% in {city} as buyers returned to the sector. Volumes were above "
     "the thirty-day average.",
     "Shares in {co} fell {pct}% in {city} trading, giving back part of last week's gain. Brokers "
     "pointed to profit-taking rather than news."},
    {"{co} aktsia kallines päeva jooksul {pct}%. Maaklerite sõnul naasid ostjad sektorisse.",
     "{co} aktsia odavnes {pct}%. Maaklerite sõnul oli tegu kasumivõtmisega."},
    {"Yhtiön {co} osake nousi {pct} %. Vaihto oli keskimääräistä vilkkaampaa.",
     "Yhtiön {co} osake laski {pct} %. Välittäjien mukaan kyse oli voitonkotiutuksista."},
    {"Aktien i {co} steg {pct} % i {city} när köparna återvände till sektorn.",
     "Aktien i {co} föll {pct} %. Mäklare talar om vinsthemtagningar snarare än nyheter."},
    {"L'action {co} a progressé de {pct} % à {city}, portée par le retour des acheteurs sur le "
     "secteur.",
     "L'action {co} a cédé {pct} %. Les courtiers évoquent des prises de bénéfices."},
    {"Die Aktie von {co} legte in {city} um {pct} % zu, als Käufer in den Sektor zurückkehrten.",
     "Die Aktie von {co} verlor {pct} %. Händler sprachen von Gewinnmitnahmen."},
}};

// English body paragraphs of the share-price reports.
const std::array<std::string_view, 2> kMoveLead = {
    "Shares in {co} rose {pct}% in {city} trading, outpacing the broader index. Volumes were "
    "about a third above the thirty-day average as investors rotated into cyclical names.",
    "Shares in {co} fell {pct}% in {city} trading, giving back part of the previous week's gain. "
    "Brokers pointed to profit-taking rather than news from the company.",
};

// Picked without regard to direction, so each sentence has to suit a rise as well as a fall.
const std::array<std::string_view, 3> kMoveClose = {
    "The benchmark index in {city} ended the session little changed.",
    "Turnover on the {city} exchange was close to its monthly average.",
    "Currency moves played little part, traders said.",
};

// clang-format on

std::uint64_t mix(std::uint64_t x) {
    // The SplitMix64 step: it spreads neighbouring inputs, such as consecutive ids or minutes,
    // over all 64 bits. Unsigned arithmetic wraps by definition, so results are the same on every
    // platform. Changing a constant changes all generated stories and quotes.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// The search resumes behind the inserted value, so a value that contains the key cannot loop for
// ever. The key must not be empty.
void replaceAll(std::string& text, std::string_view key, std::string_view value) {
    for (auto pos = text.find(key); pos != std::string::npos;
         pos = text.find(key, pos + value.size())) {
        text.replace(pos, key.size(), value);
    }
}

// The first four members only refer to text, which must outlive the object; here they point at
// table entries and literals. pct and amt are computed for each story and therefore owned.
struct Fill {
    std::string_view co, city, cur, q;
    std::string pct, amt;

    // Placeholders are replaced one kind after another, in this order, so a value containing a
    // later placeholder would itself be expanded. A placeholder not listed here stays in the text.
    std::string operator()(std::string_view format) const {
        std::string out(format);
        replaceAll(out, "{co}", co);
        replaceAll(out, "{city}", city);
        replaceAll(out, "{cur}", cur);
        replaceAll(out, "{q}", q);
        replaceAll(out, "{pct}", pct);
        replaceAll(out, "{amt}", amt);
        return out;
    }
};

// Turns a minute count relative to midnight of kLatestDay into text; negative counts fall on
// earlier days. For example -10 becomes 1430 on day 14, giving "2026-12-14 23:50".
std::string formatWhen(int minutesFromLatestDayStart) {
    int day = kLatestDay;
    int minutes = minutesFromLatestDayStart;
    while (minutes < 0) {
        minutes += 24 * 60;
        --day;
    }
    char text[32];
    // The month is fixed text, so a feed may not reach back beyond the first. A full block of 100
    // stories, at most 29 minutes apart, spans about two days.
    std::snprintf(text, sizeof text, "2026-12-%02d %02d:%02d", day, minutes / 60, minutes % 60);
    return text;
}

// 123 tenths give "12.3", or "12,3" with frenchStyle, which the callers set for every language
// except English.
std::string decimal(std::uint64_t tenths, bool frenchStyle) {
    std::string out =
        std::to_string(tenths / 10) + (frenchStyle ? "," : ".") + std::to_string(tenths % 10);
    return out;
}

// A price as an integer count of its smallest step ("3.482": 3482 steps of 0.001).
struct Fixed {
    // Whole steps keep the subtraction and the rounding of percentages free of floating-point
    // error.
    std::int64_t steps = 0;
    int decimals = 0;
};

// Accepts digits and at most one point; a sign or a comma would be taken for a digit and spoil the
// value. "3.482" runs through 3, 34, 348 and 3482 and counts three decimals.
Fixed parseFixed(std::string_view text) {
    Fixed out;
    bool afterPoint = false;
    for (char c : text) {
        if (c == '.') {
            afterPoint = true;
        } else {
            out.steps = out.steps * 10 + (c - '0');
            out.decimals += afterPoint ? 1 : 0;
        }
    }
    return out;
}

// Steps written with `decimals` digits after the point, with "+" or "-" in front when `sign`
// is given and the value is not zero.
std::string formatSteps(std::int64_t steps, int decimals, bool sign = false) {
    // Ten to the power of decimals, which splits the magnitude into whole and fractional part.
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i) {
        scale *= 10;
    }
    const std::int64_t magnitude = steps < 0 ? -steps : steps;
    std::string out;
    // The sign is written separately because the whole part may be zero: -54 with two decimals
    // must give "-0.54", while -54 / 100 is just 0. Without the flag only the magnitude is
    // printed, which suits the one such caller, whose price is at least 1.
    if (sign && steps != 0) {
        out.push_back(steps > 0 ? '+' : '-');
    }
    out += std::to_string(magnitude / scale);
    if (decimals > 0) {
        const std::string fraction = std::to_string(magnitude % scale);
        out.push_back('.');
        // Restores the zeros that to_string drops: 41 steps with three decimals have the fraction
        // "41" and need one zero to give 0.041. The remainder never has more than decimals digits,
        // so the subtraction cannot wrap.
        out.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
        out += fraction;
    }
    return out;
}

// How far a quote sits from its centre in a minute, as a fraction of the centre price: an
// exponentially fading sum of small pseudo-random steps, one per minute, drawn from the symbol
// and the minute. Neighbouring minutes share almost all of their sum, so the price moves by
// about one step per minute and stays within a few per cent of its centre.
double driftAt(std::string_view symbol, std::int64_t minute) {
    // By then a step weighs about 0.97 to the power 300, roughly 0.0001, so leaving out older ones
    // causes no visible jump. All weights together stay below 1 / (1 - 0.97), about 33.3, which
    // limits the drift to 33.3 * 0.0012, or 4 per cent either way.
    constexpr int kMemory = 300;     // minutes that still count
    constexpr double kFade = 0.97;   // weight of a step one minute older
    constexpr double kStep = 0.0012; // largest single step, as a fraction of the price
    std::uint64_t seed = 1469598103934665603ULL;
    for (char c : symbol) {
        // Folds the symbol in byte by byte, in the manner of FNV-1a, so that each symbol follows
        // its own course. The cast gives the same result whether or not char is signed.
        seed = (seed ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    double sum = 0;
    double weight = 1;
    for (int k = 0; k < kMemory; ++k) {
        // The step belongs to the absolute minute, not to k, so the next minute's sum meets the
        // same steps again, each one place older. That is what makes the price continuous without
        // any stored state.
        const std::uint64_t h = mix(seed ^ mix(static_cast<std::uint64_t>(minute - k)));
        // The top 53 bits fit a double exactly and give a value from 0 up to but not including 1;
        // the next line stretches it to the range from -1 to 1.
        const double unit = static_cast<double>(h >> 11) / static_cast<double>(1ULL << 53);
        sum += weight * (2 * unit - 1);
        weight *= kFade;
    }
    return sum * kStep;
}

// Depends on nothing but its two arguments, so it can be called for any minute, in any order and
// from any thread.
DemoQuote quoteFor(const QuoteBase& base, std::int64_t minute) {
    const Fixed centre = parseFixed(base.centre);
    const Fixed previous = parseFixed(base.previousClose);
    // Rounded to a whole step so that the price shows exactly as many decimals as the centre; the
    // lower limit of one step keeps it above zero.
    const auto price = std::max<std::int64_t>(
        1, std::llround(static_cast<double>(centre.steps) * (1 + driftAt(base.symbol, minute))));
    const std::int64_t change = price - previous.steps;
    // Hundredths of a per cent, rounded half away from zero.
    const std::int64_t scaled = change * 10000 * 2;
    // Both sides are doubled, so adding one previous close adds a half; it takes the sign of the
    // change because integer division cuts towards zero. A change of 41 on 3441 gives (820000 +
    // 3441) / 6882 = 119, shown as "+1.19%". The previous close must not be zero.
    const std::int64_t hundredths =
        (scaled + (scaled < 0 ? -previous.steps : previous.steps)) / (2 * previous.steps);

    DemoQuote quote;
    quote.symbol = base.symbol;
    quote.name = base.name;
    quote.price = formatSteps(price, centre.decimals);
    quote.currency = base.currency;
    // The printed change is the printed price minus the previous close to the last digit, since
    // all three are counts of the same step. An unchanged price gets no sign.
    quote.change = formatSteps(change, centre.decimals, true);
    quote.changePct = formatSteps(hundredths, 2, true);
    quote.changePct.push_back('%');
    quote.pe = base.pe;
    quote.marketCap = base.marketCap;
    quote.revenue = base.revenue;
    return quote;
}

// Every kMoveEvery-th release of a feed that reports on quoted companies is about one of them.
constexpr int kMoveEvery = 4;
// The column of the markets label in kLabels; it has to move along if the categories are
// reordered.
constexpr std::size_t kMarketsCategory = 1;

// Returns a pointer into kExchanges, or null when no suffix fits. Callers have to cover the null
// case.
const Exchange* exchangeOf(std::string_view symbol) {
    for (const Exchange& exchange : kExchanges) {
        if (symbol.ends_with(exchange.suffix)) {
            return &exchange;
        }
    }
    return nullptr;
}

std::string_view cityOf(std::string_view symbol) {
    const Exchange* exchange = exchangeOf(symbol);
    // A symbol of an unlisted exchange still gets a city, so that texts with {city} read properly.
    return exchange == nullptr ? std::string_view("Stockholm") : exchange->city;
}

// Indexes into kQuotes of the companies a market's feed reports on.
std::vector<std::size_t> quotedIn(std::string_view market) {
    // Stays empty for a market that no exchange names; build() then writes no share-price reports
    // for it.
    std::vector<std::size_t> out;
    for (std::size_t q = 0; q < kQuotes.size(); ++q) {
        const Exchange* exchange = exchangeOf(kQuotes[q].symbol);
        if (market == "global" || (exchange != nullptr && exchange->market == market)) {
            out.push_back(q);
        }
    }
    return out;
}

// byId holds pointers into the vectors of feeds, so neither a feed nor the object itself may be
// changed, copied or moved once the constructor is done. catalogue() keeps to this by handing out
// one const instance.
struct Catalogue {
    // Indexed by market first and language second, each newest story first.
    std::array<std::array<std::vector<DemoStory>, kLanguages.size()>, kMarkets.size()> feeds;
    std::unordered_map<std::int64_t, const DemoStory*> byId;

    Catalogue() {
        for (std::size_t m = 0; m < kMarkets.size(); ++m) {
            for (std::size_t l = 0; l < kLanguages.size(); ++l) {
                build(m, l);
            }
        }
        // Indexed only after all feeds are complete, when no vector can grow and move its stories
        // any more. Should two stories share an id, emplace keeps the first.
        for (const auto& market : feeds) {
            for (const auto& feed : market) {
                for (const auto& story : feed) {
                    byId.emplace(story.id, &story);
                }
            }
        }
    }

    // Fills one feed from the newest story to the oldest.
    void build(std::size_t m, std::size_t l) {
        const MarketFlavour& flavour = kFlavours[m];
        const bool commaDecimals = kLanguages[l] != "en";
        // With six languages, market 1 and language 2 give (1 * 6 + 2) * 100, so the block starts
        // at 7200800.
        const std::int64_t pairBase =
            kFirstId + static_cast<std::int64_t>(m * kLanguages.size() + l) * 100;
        const std::vector<std::size_t> quoted = quotedIn(kMarkets[m]);
        auto& feed = feeds[m][l];
        feed.reserve(kStoriesPerFeed);
        int minute = kLatestMinute;
        for (int i = 0; i < kStoriesPerFeed; ++i) {
            DemoStory story;
            // The newest story gets the highest id of the block and the last one the block's
            // first, so within a feed a larger id means a later release.
            story.id = pairBase + (kStoriesPerFeed - 1 - i);
            // One hash supplies all choices for the story, each from a different shift. It depends
            // on the id alone, so a restart brings back the same text; altering a shift or a
            // modulus changes existing stories.
            const std::uint64_t h = mix(static_cast<std::uint64_t>(story.id));
            // With kMoveEvery at 4 this takes positions 2, 6, 10 and so on, so a feed never opens
            // with a share-price report.
            if (!quoted.empty() && i % kMoveEvery == kMoveEvery / 2) {
                const QuoteBase& company = kQuotes[quoted[(h >> 8) % quoted.size()]];
                fillMove(story, company, l, h);
            } else {
                // As 3 and 8 have no common factor, eight positions in a row give eight different
                // categories: 0, 3, 6, 1, 4, 7, 2, 5 for market 0. Positions taken by share-price
                // reports skip theirs. Adding m lets neighbouring markets open with different
                // categories.
                const std::size_t category = (static_cast<std::size_t>(i) * 3 + m) % kCategories;
                // The values follow the member order of Fill. The percentage lies between 0.5 and
                // 18.4, the amount between 20 and 465 in steps of 5. The quarter refers to a
                // literal, so it outlives the temporary array it is taken from.
                Fill fill{flavour.companies[(h >> 8) % flavour.companies.size()],
                          flavour.cities[(h >> 16) % flavour.cities.size()],
                          flavour.currency,
                          std::array<std::string_view, 4>{"Q1", "Q2", "Q3", "Q4"}[(h >> 24) % 4],
                          decimal(5 + (h >> 32) % 180, commaDecimals),
                          std::to_string(20 + 5 * ((h >> 40) % 90))};
                story.title = fill(kTitles[l][category]);
                story.label = std::string(kLabels[l][category]);
                story.summary = fill(kSummaries[l][(h >> 48) % 2]);

                // The longer paragraphs are English in every feed, so the same percentage is
                // written again with a decimal point; everything else is shared with the title.
                Fill english = fill;
                english.pct = decimal(5 + (h >> 32) % 180, false);
                // The body opens with the summary in the feed's language, followed by three
                // English paragraphs separated by blank lines.
                story.body = story.summary + "\n\n" + english(kBodyLead[category]) + "\n\n" +
                             std::string(kBodyAnalyst[(h >> 4) % kBodyAnalyst.size()]) + "\n\n" +
                             english(kBodyOutlook[(h >> 12) % kBodyOutlook.size()]);
            }
            story.publisher = std::string(flavour.publishers[(h >> 52) % 2]);
            story.when = formatWhen(minute);
            // Stepping back after the time is written leaves the first story at the latest minute.
            // The gap is 7 to 29 minutes, never zero, so no two stories of a feed share a time.
            minute -= 7 + static_cast<int>((h >> 56) % 23);
            // True for positions 0, 5, 10 and so on, which gives every feed a mixture of both
            // kinds.
            story.bodyInFeed = i % 5 == 0;
            feed.push_back(std::move(story));
        }
    }

    // A report on the day's share-price move of a quoted company, under the markets label.
    static void fillMove(DemoStory& story, const QuoteBase& company, std::size_t l,
                         std::uint64_t h) {
        const std::size_t direction = (h >> 20) % 2;
        // 2 to 39 tenths, so moves of 0.2 to 3.9 per cent. The figure and the direction come from
        // the story's hash, not from the quote computed for the same company.
        const std::uint64_t tenths = 2 + (h >> 32) % 38;
        // Quarter and amount stay empty because the share-price texts have no {q} or {amt}; such a
        // placeholder added there would vanish from the output.
        Fill fill{company.name,
                  cityOf(company.symbol),
                  company.currency,
                  "",
                  decimal(tenths, kLanguages[l] != "en"),
                  ""};
        story.title = fill(kMoveTitles[l][direction]);
        story.label = std::string(kLabels[l][kMarketsCategory]);
        story.summary = fill(kMoveSummaries[l][direction]);
        Fill english = fill;
        english.pct = decimal(tenths, false);
        story.body = story.summary + "\n\n" + english(kMoveLead[direction]) + "\n\n" +
                     english(kMoveClose[(h >> 12) % kMoveClose.size()]);
    }
};

const Catalogue& catalogue() {
    // Built by the first caller while others wait, as the language guarantees for a local static,
    // and only read afterwards, so no lock is needed. It reads kQuotes, which is filled at program
    // start, so it must not be called from static initialisers elsewhere.
    static const Catalogue instance;
    return instance;
}

template <std::size_t N>
std::optional<std::size_t> indexOf(const std::array<std::string_view, N>& codes,
                                   std::string_view code) {
    // The match is exact, including letter case; an unknown code gives no index rather than a
    // default.
    const auto it = std::find(codes.begin(), codes.end(), code);
    if (it == codes.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(it - codes.begin());
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The casts are needed because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

struct Programme {
    std::string_view title;
    std::string_view detail;
};

// clang-format off
// One programme per hour of the day, starting at midnight.
const std::array<Programme, 24> kProgrammes = {{
    {"Overnight Wire", "headlines from Asia-Pacific trading"},
    {"Overnight Wire", "headlines from Asia-Pacific trading"},
    {"The Long Read", "shipping through the Baltic winter"},
    {"Overnight Wire", "headlines from Asia-Pacific trading"},
    {"Markets Replay", "yesterday's sessions in twenty minutes"},
    {"Early Bell", "futures, currencies and the day ahead"},
    {"Early Bell", "futures, currencies and the day ahead"},
    {"Morning Brief", "live from the Tallinn newsroom"},
    {"Morning Brief", "live from the Tallinn newsroom"},
    {"Opening Bell", "Nordic and Baltic markets open"},
    {"Markets Live", "with Liis Tamm and Jonas Berg"},
    {"Company Hour", "interviews with chief executives"},
    {"Midday Markets", "European sessions at half time"},
    {"Lunch Desk", "policy, rates and the euro"},
    {"Markets Live", "with Aino Virtanen"},
    {"Wall Street Open", "the US session from the first trade"},
    {"Markets Live", "with Liis Tamm and Jonas Berg"},
    {"Closing Bell", "Nordic and Baltic markets close"},
    {"Evening Wire", "the day's releases in review"},
    {"Tech Weekly", "start-ups from Tallinn to Stockholm"},
    {"Energy Desk", "power prices and the wind forecast"},
    {"Evening Wire", "the day's releases in review"},
    {"The Long Read", "the new Rail Baltica timetable"},
    {"Late Markets", "US close and Asia preview"},
}};

// clang-format on

std::string describeSlot(int hour) {
    // Expects an hour from 0 to 23 and does not check it; tvSchedule() brings it into that range.
    const Programme& p = kProgrammes[static_cast<std::size_t>(hour)];
    char times[32];
    // The modulo makes the last slot of the day read 23:00–00:00 instead of ending at 24:00.
    std::snprintf(times, sizeof times, "%02d:00–%02d:00", hour, (hour + 1) % 24);
    return std::string(times) + " " + std::string(p.title) + " — " + std::string(p.detail);
}

} // namespace

std::optional<std::size_t> marketIndex(std::string_view code) {
    return indexOf(kMarkets, code);
}

std::optional<std::size_t> languageIndex(std::string_view code) {
    return indexOf(kLanguages, code);
}

const std::vector<DemoStory>& feedStories(std::size_t market, std::size_t language) {
    // Both indexes are checked: at() throws std::out_of_range for a bad one. The reference stays
    // valid until the program ends.
    return catalogue().feeds.at(market).at(language);
}

// Searches across all markets and languages, since ids are unique over the whole catalogue.
// Returns null for an unknown id; otherwise the story belongs to the catalogue and must not be
// deleted.
const DemoStory* findStory(std::int64_t id) {
    const auto& index = catalogue().byId;
    const auto it = index.find(id);
    return it == index.end() ? nullptr : it->second;
}

std::int64_t minuteOf(std::chrono::system_clock::time_point time) {
    // Floor rounds down on both sides of the epoch, so every minute is equally long: 90 seconds
    // give 1, and 30 seconds before the epoch give -1 where a plain cast would give 0.
    const auto minutes = std::chrono::floor<std::chrono::minutes>(time.time_since_epoch()).count();
    return static_cast<std::int64_t>(minutes);
}

std::optional<DemoQuote> quoteAt(std::string_view symbol, std::int64_t minute) {
    for (const QuoteBase& base : kQuotes) {
        // Letter case is ignored only for finding the row. The drift is drawn from the table's own
        // spelling, so "nokia.he" and "NOKIA.HE" get the same price.
        if (equalsIgnoringAsciiCase(base.symbol, symbol)) {
            return quoteFor(base, minute);
        }
    }
    return std::nullopt;
}

// Lists the symbols in table order and in the spelling that quoteAt() puts into its quotes.
std::vector<std::string> quoteSymbols() {
    std::vector<std::string> out;
    for (const QuoteBase& base : kQuotes) {
        out.emplace_back(base.symbol);
    }
    return out;
}

TvSlot tvSchedule(int hour) {
    // Any integer is accepted. In C++ the remainder keeps the sign, so -1 % 24 is -1; adding 24
    // and reducing again gives 23, while 25 becomes 1.
    hour = ((hour % 24) + 24) % 24;
    // The second slot is simply the next hour, wrapping from 23 to 0. A programme that runs for
    // two hours therefore appears as two slots with the same title, as at hour 0.
    return {describeSlot(hour), describeSlot((hour + 1) % 24)};
}

} // namespace vellmore::demo
