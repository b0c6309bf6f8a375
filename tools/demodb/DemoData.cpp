// The "demo" database: a dive-shop business (customers, orders, items, parts), fish, countries,
// cross-tab figures and North American places. All rows are made up here.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "DemoDb.h"
#include "Schema.h"

namespace qpx::demodb {

namespace {

using V = DataValue;
using K = FieldKind;

// Thin builders that keep the long row lists below short; each returns a DataValue ready for
// InsertRow.
V Str(const std::string& s) { return V(s); }
// Takes whole cents and multiplies by 100, so CurrencyScaled gets hundredths of a cent, the unit
// the order total also uses; 3095 cents becomes 309500.
V Cur(long long cents) { return V::CurrencyScaled(cents * 100); }
// The fractional part of the day count is the time of day, as the order code uses when it adds an
// hour divided by 24.
V DateFromDays(double days) { return V::DateTime(days); }
// A default DataValue is written wherever a field is left without a value.
V Nul() { return V(); }

// Half-to-even rounding of a value in hundredths of a cent to cents.
long long RoundCents(long long tenThousandths) {
  // q keeps whole cents and r the leftover hundredths; only an exact half goes to the even
  // neighbour. 835650 gives q 8356, r 50 and stays 8356 since q is even; 835750 gives 8358; 835651
  // gives 8357. Inputs here are never negative, because prices, quantities and the kept share
  // after discount are all positive.
  long long q = tenThousandths / 100, r = tenThousandths % 100;
  if (r > 50 || (r == 50 && (q & 1))) ++q;
  return q;
}

// Each field entry gives name, kind, a length used for strings (0 otherwise) and a flag; the
// trailing list names the field or fields whose values the generator keeps unique per row, here
// CustNo.
const Table kCustomer{"CUSTOMER",
                      {{"CustNo", K::Float, 0, true}, {"Company", K::String, 30}, {"Addr1", K::String, 30},
                       {"Addr2", K::String, 30}, {"City", K::String, 15}, {"State", K::String, 20},
                       {"Zip", K::String, 10}, {"Country", K::String, 20}, {"Phone", K::String, 15},
                       {"FAX", K::String, 15}, {"TaxRate", K::Float}, {"Contact", K::String, 20},
                       {"LastInvoiceDate", K::DateTime}},
                      {"CustNo"}};
// Row values passed to InsertRow follow this field order exactly; the order row built in
// WriteCustomersOrdersItemsParts supplies all 21 in the same sequence, so adding or moving a field
// means changing that list too.
const Table kOrders{"ORDERS",
                    {{"OrderNo", K::Integer, 0, true}, {"CustNo", K::Float, 0, true}, {"SaleDate", K::DateTime},
                     {"ShipDate", K::DateTime}, {"EmpNo", K::Integer, 0, true}, {"ShipToContact", K::String, 20},
                     {"ShipToAddr1", K::String, 30}, {"ShipToAddr2", K::String, 30}, {"ShipToCity", K::String, 15},
                     {"ShipToState", K::String, 20}, {"ShipToZip", K::String, 10}, {"ShipToCountry", K::String, 20},
                     {"ShipToPhone", K::String, 15}, {"ShipVIA", K::String, 7}, {"PO", K::String, 15},
                     {"Terms", K::String, 6}, {"PaymentMethod", K::String, 7}, {"ItemsTotal", K::Currency},
                     {"TaxRate", K::Float}, {"Freight", K::Currency}, {"AmountPaid", K::Currency}},
                    {"OrderNo"}};
// ItemNo restarts at 1 in each order, so only the pair OrderNo, ItemNo is unique.
const Table kItems{"ITEMS",
                   {{"OrderNo", K::Integer, 0, true}, {"ItemNo", K::Integer, 0, true}, {"PartNo", K::Integer},
                    {"Qty", K::Integer}, {"Discount", K::Float}},
                   {"OrderNo", "ItemNo"}};
// Cost and ListPrice are whole cents scaled by Cur; every ListPrice ends in 95 cents.
const Table kParts{"PARTS",
                   {{"PartNo", K::Integer, 0, true}, {"VendorNo", K::Integer}, {"Description", K::String, 30},
                    {"OnHand", K::Integer}, {"OnOrder", K::Integer}, {"Cost", K::Currency}, {"ListPrice", K::Currency}},
                   {"PartNo"}};
// Field names keep their spaces and parentheses as written.
const Table kBiolife{"biolife",
                     {{"Species No", K::Float, 0, true}, {"Category", K::String, 15}, {"Common_Name", K::String, 30},
                      {"Species Name", K::String, 40}, {"Length (cm)", K::Float}, {"Length_In", K::Float},
                      {"Notes", K::Memo}, {"Graphic", K::Graphic}},
                     {"Species No"}};
// The trailing list names Name, so each country name in WriteCountries appears only once.
const Table kCountry{"country",
                     {{"Name", K::String, 24, true}, {"Capital", K::String, 24}, {"Continent", K::String, 24},
                      {"Area", K::Float}, {"Population", K::Float}},
                     {"Name"}};
// The writer fills it with one row per year, quarter, region and product, with no combination
// skipped.
const Table kCross{"crosstest",
                   {{"ID", K::Integer, 0, true}, {"Region", K::String, 20}, {"Product", K::String, 20},
                    {"Manager", K::String, 20}, {"Year", K::Integer}, {"Quarter", K::Integer}, {"Month", K::Integer},
                    {"Units", K::Integer}, {"Sales", K::Currency}},
                   {"ID"}};
// State holds a 2- or 3-letter code, so its length is 3.
const Table kCities{"nacities",
                    {{"ID", K::Integer, 0, true}, {"Name", K::String, 40}, {"State", K::String, 3},
                     {"Country", K::String, 20}, {"Latitude", K::Float}, {"Longitude", K::Float},
                     {"Population", K::Integer}, {"Capital", K::Boolean}},
                    {"ID"}};
// Geometry is a memo holding the river's course as LINESTRING text.
const Table kRivers{"narivers",
                    {{"ID", K::Integer, 0, true}, {"Name", K::String, 40}, {"Length", K::Float}, {"Outflow", K::String, 40},
                     {"Geometry", K::Memo}},
                    {"ID"}};
// Code is 2 letters for US and Canadian rows and 3 for Mexican ones, hence length 3.
const Table kStates{"nastates",
                    {{"Code", K::String, 3, true}, {"Name", K::String, 40}, {"Country", K::String, 20},
                     {"Capital", K::String, 40}, {"Area", K::Float}, {"Population", K::Integer},
                     {"Latitude", K::Float}, {"Longitude", K::Float}},
                    {"Code"}};

// A location used both for customer addresses and for ship-to addresses.
struct Place {
  const char* city;
  const char* state;  // nullptr: none
  const char* country;
  // zip may also be nullptr; a missing state or zip ends up as an empty string or a null field.
  const char* zip;
  const char* phone;  // area prefix
  // Percent, applied as tax / 100 to the items total; 0 for every place outside the US.
  double tax;
};

// Picked by index from 0 to size - 1, for customers and for ship-to addresses alike.
const std::vector<Place> kPlaces = {
    {"Kailua-Kona", "HI", "US", "96740", "808", 4.5},  {"Key West", "FL", "US", "33040", "305", 7.5},
    {"Monterey", "CA", "US", "93940", "831", 8.25},    {"San Diego", "CA", "US", "92101", "619", 7.75},
    {"Galveston", "TX", "US", "77550", "409", 8.25},   {"Honolulu", "HI", "US", "96813", "808", 4.5},
    {"Miami", "FL", "US", "33131", "305", 7.0},        {"Nassau", nullptr, "Bahamas", nullptr, "242", 0},
    {"George Town", nullptr, "Cayman Islands", "KY1-1102", "345", 0},
    {"Cozumel", "Q. Roo", "Mexico", "77600", "987", 0}, {"Bridgetown", nullptr, "Barbados", "BB11000", "246", 0},
    {"Cairns", "QLD", "Australia", "4870", "07", 0},     {"Belize City", nullptr, "Belize", nullptr, "223", 0},
    {"Kralendijk", nullptr, "Bonaire", nullptr, "717", 0},
};

// Contact and ship-to names join one first and one last name, some with letters beyond ASCII.
const std::vector<std::string> kFirstNames = {"Ana", "Ben", "Carla", "Dmitri", "Elena", "Farid", "Grace", "Hiro",
                                              "Ines", "Jonas", "Kaia", "Luis", "Maya", "Nils", "Olga", "Pedro",
                                              "Quinn", "Rosa", "Sam", "Tomás", "Uma", "Victor", "Wen", "Zoë"};
const std::vector<std::string> kLastNames = {"Alvarez", "Brooks", "Chen", "Dubois", "Eriksen", "Fischer", "García",
                                             "Haddad", "Ito", "Jensen", "Kowalski", "Larsen", "Moreau", "Nakamura",
                                             "Okafor", "Perez", "Quintero", "Rossi", "Silva", "Tanaka", "Ulloa",
                                             "Vargas", "Walsh", "Young"};
const std::vector<std::string> kStreets = {"Ocean Dr", "Harbor Rd", "Reef Way", "Palm Ave", "Coral St", "Bay Blvd",
                                           "Lagoon Ln", "Beach Rd", "Marina Way", "Seaview Ter"};

// Builds prefix-555-NNNN with the number zero-padded to four digits: prefix 808 and draw 123 give
// 808-555-0123; snprintf cuts anything past the 32-byte buffer.
std::string Phone(Random& r, const char* prefix) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s-555-%04d", prefix, r.Between(100, 9999));
  return buf;
}

// Customers are kept in memory because orders need their number and tax rate, and because the
// customer rows are written last, once each one's latest sale is known.
struct Customer {
  // double because the CustNo field is Float.
  double custNo;
  std::string company, contact, addr1, city, state, zip, country, phone;
  double tax;
};

// Only the number and list price are kept; order items read both.
struct Part {
  int partNo;
  long long listCents;
};

// Every table here draws from one generator in a fixed order, so adding, removing or reordering
// any r call changes every value produced after it.
void WriteCustomersOrdersItemsParts(Database& db) {
  Random r(20240601);
  // All four tables are created before any insert.
  for (const Table* t : {&kCustomer, &kOrders, &kItems, &kParts}) CreateTable(db, *t);

  // Parts
  const std::vector<std::string> partNames = {
      "Regulator Mk II", "Regulator Cold Water", "Octopus Second Stage", "Dive Computer Wrist",
      "Dive Computer Console", "Buoyancy Jacket S", "Buoyancy Jacket M", "Buoyancy Jacket L",
      "Wet Suit 3mm", "Wet Suit 5mm", "Wet Suit 7mm", "Dry Suit Shell", "Hood 5mm", "Gloves 3mm",
      "Boots 5mm", "Open Heel Fins", "Full Foot Fins", "Split Fins", "Mask Low Volume", "Mask Panorama",
      "Snorkel Dry Top", "Snorkel Classic", "Dive Light 1000 lm", "Backup Light", "Strobe Light",
      "Dive Knife Titanium", "Line Cutter", "Surface Marker Buoy", "Reel 45 m", "Compass Wrist",
      "Depth Gauge", "Pressure Gauge", "Tank 12 l Steel", "Tank 11 l Aluminium", "Tank Boot",
      "Weight Belt", "Lead Weight 1 kg", "Soft Weight 2 kg", "Gear Bag Mesh", "Gear Bag Roller",
      "Underwater Camera", "Camera Housing", "Video Light", "Logbook", "Defog Gel", "Fin Straps",
      "O-Ring Kit", "Save-a-Dive Kit", "Dive Flag", "Rash Guard"};
  std::vector<Part> parts;
  // 50 must match the size of partNames and the 0..49 range used when picking items.
  for (int i = 0; i < 50; ++i) {
    // Part numbers step by 17 from 1100 to 1933, so none repeat.
    int partNo = 1100 + i * 17;
    long long cost = r.Between(150, 60000);  // cents
    // Marks the cost up by 140 to 190 percent, drops the cents and adds 95: cost 1234 at 163 gives
    // 2011, then 2000, then 2095, a $20.95 list price.
    long long list = (cost * r.Between(140, 190) / 100) / 100 * 100 + 95;
    parts.push_back({partNo, list});
    // Values in a braced list are evaluated left to right, so draws happen in field order; OnOrder
    // is null for parts 3, 10, 17 and so on, and those parts skip that draw.
    InsertRow(db, kParts,
              {V(partNo), V(2000 + r.Between(1, 9) * 10), Str(partNames[static_cast<std::size_t>(i)]),
               V(r.Between(0, 80)), i % 7 == 3 ? Nul() : V(r.Between(0, 40)), Cur(cost), Cur(list)});
  }

  // Customers
  const std::vector<std::string> first = {"Blue Reef", "Coral Cove", "Deep Water", "Sea Horse", "Tidewater",
                                          "Manta Ray", "Kelp Forest", "Lagoon", "Sunken Ship", "Barracuda",
                                          "Dolphin Bay"};
  // The suffix index (i + i/11) mod 5 equals (i%11 + 2·(i/11)) mod 5, which differs across the
  // five passes for the same i % 11, so all 55 names differ before the overrides below; i = 11
  // gives Blue Reef Scuba Supply.
  const std::vector<std::string> second = {"Divers", "Dive Shop", "Scuba Supply", "Sports", "Outfitters"};
  std::vector<Customer> customers;
  // 55 customers numbered 1200 + 13·i, from 1200 to 1902.
  for (int i = 0; i < 55; ++i) {
    Customer c;
    c.custNo = 1200 + i * 13;
    c.company = first[static_cast<std::size_t>(i % 11)] + " " + second[static_cast<std::size_t>((i / 11 + i) % 5)];
    // The place is drawn even for the four overridden shops, so the draw sequence does not depend
    // on the overrides; those shops still take their phone prefix from it.
    const Place* p = &kPlaces[static_cast<std::size_t>(r.Between(0, static_cast<int>(kPlaces.size()) - 1))];
    c.city = p->city;
    c.country = p->country;
    // A missing state or zip becomes an empty string here and a null field when the row is
    // written.
    c.state = p->state ? p->state : "";
    c.zip = p->zip ? p->zip : "";
    c.tax = p->tax;
    // A few shops abroad with names and places beyond ASCII.
    if (i == 3) c.company = "Plongée Côte d'Azur", c.city = "Nice", c.country = "France", c.state = "", c.zip = "06300", c.tax = 0;
    if (i == 17) c.company = "Tauchbasis Müller", c.city = "Kiel", c.country = "Germany", c.state = "", c.zip = "24103", c.tax = 0;
    if (i == 29) c.company = "Buceo Peñasco", c.city = "Cádiz", c.country = "Spain", c.state = "", c.zip = "11001", c.tax = 0;
    if (i == 41) c.company = "Dykkercenter Ærø", c.city = "Ærøskøbing", c.country = "Denmark", c.state = "", c.zip = "5970", c.tax = 0;
    c.contact = r.Pick(kFirstNames) + " " + r.Pick(kLastNames);
    c.addr1 = std::to_string(r.Between(1, 9800)) + " " + r.Pick(kStreets);
    c.phone = Phone(r, p->phone);
    customers.push_back(c);
  }
  // 0 means no order yet; it becomes a null LastInvoiceDate.
  std::vector<double> lastInvoice(customers.size(), 0);

  // Orders and their items: 200 orders with 1,000 items in all.
  std::vector<int> counts(200, 5);
  // 600 tries to move one item from order a to order b; a move needs a to keep at least one item
  // and b to stay at nine or fewer, so the total stays 1,000. With a == b the two steps cancel;
  // counts of 5 and 5 become 4 and 6.
  for (int k = 0; k < 600; ++k) {
    int a = r.Between(0, 199), b = r.Between(0, 199);
    if (counts[static_cast<std::size_t>(a)] > 1 && counts[static_cast<std::size_t>(b)] < 9) {
      --counts[static_cast<std::size_t>(a)];
      ++counts[static_cast<std::size_t>(b)];
    }
  }
  const std::vector<std::string> vias = {"UPS", "FedEx", "DHL", "US Mail", "Emery", "Courier"};
  const std::vector<std::string> terms = {"Net 30", "Net 60", "FOB", "COD"};
  const std::vector<std::string> methods = {"Credit", "Check", "Visa", "MC", "AmEx", "Cash", "COD"};
  // Repeats weight the pick: no discount comes up 4 times in 12, while 7.5 and 12.5 come up once
  // each.
  const std::vector<double> discounts = {0, 0, 0, 0, 5, 5, 7.5, 10, 10, 12.5, 15, 20};
  // Day count of the first sale day; it only grows, so a later order number never has an earlier
  // sale date.
  double saleDay = EncodeDateTime(2024, 1, 3);
  for (int o = 0; o < 200; ++o) {
    int orderNo = 1001 + o;
    // Every customer but the last has orders; the last shows an empty detail.
    std::size_t ci = static_cast<std::size_t>(o < 54 ? o : r.Between(0, 53));
    const Customer& c = customers[ci];
    // Advances 0 to 3 days, plus one more when Chance(30) holds, so several orders can share a
    // day.
    saleDay += r.Between(0, 3) + (r.Chance(30) ? 1 : 0);
    // Adds an hour from 8 to 17 as a fraction of a day; 13 adds 13/24, about 0.54.
    double sale = saleDay + r.Between(8, 17) / 24.0;
    // Keeps each customer's latest sale for LastInvoiceDate.
    lastInvoice[ci] = std::max(lastInvoice[ci], sale);

    // Items first: the order's total is their sum.
    std::vector<std::size_t> used;
    long long total = 0;  // ten-thousandths
    std::vector<std::vector<V>> itemRows;
    for (int it = 0; it < counts[static_cast<std::size_t>(o)]; ++it) {
      std::size_t pi;
      // Redraws until the part is new to this order, so no part repeats within it; with at most
      // nine items a free part among 50 always exists.
      do pi = static_cast<std::size_t>(r.Between(0, 49));
      while (std::find(used.begin(), used.end(), pi) != used.end());
      used.push_back(pi);
      int qty = r.Between(1, 20);
      double disc = r.Pick(discounts);
      // Tenths of a percent as an integer, so 7.5 becomes 75 and the sum below stays in integers.
      long long d10 = std::llround(disc * 10);  // tenths of a percent
      // Example: list 3095 cents, qty 3 and 10 percent off give 3095·3·900/10 = 835650 hundredths
      // of a cent, that is $83.5650.
      total += parts[pi].listCents * qty * (1000 - d10) / 10;  // exact: cents * 100 * (1 - disc)
      // Item rows are held back because the order's ItemsTotal needs their sum first; they are
      // inserted right after the order row.
      itemRows.push_back({V(orderNo), V(it + 1), V(parts[pi].partNo), V(qty), V(disc)});
    }
    // Whole cents by the half-to-even rule: 835650 becomes 8356.
    long long itemsTotal = RoundCents(total);
    // The last eight orders stay unshipped and get a null ShipDate.
    bool shipped = o < 192;
    // Without a ship-to address every ShipTo field is null.
    bool shipTo = r.Chance(25);
    // This place draw happens whether or not shipTo holds.
    const Place& sp = kPlaces[static_cast<std::size_t>(r.Between(0, static_cast<int>(kPlaces.size()) - 1))];
    long long freight = r.Between(500, 15000);
    // Tax is rounded to the cent once: 8356 cents at 8.25 percent is 689.37, rounded to 689, for
    // 9045.
    long long withTax = itemsTotal + std::llround(itemsTotal * c.tax / 100.0);
    // Paid in full when Chance(70) holds; otherwise either nothing or half, with any half-cent
    // dropped by integer division: (9045 + 1000) / 2 = 5022.
    long long paid = r.Chance(70) ? withTax + freight : (r.Chance(50) ? 0 : (withTax + freight) / 2);
    // Values follow kOrders field order; a conditional that is not taken skips its draws, so
    // shipTo and the Chance calls shape every value after them. EmpNo is 7·k + 2 for k from 1 to
    // 12, so 9 to 86.
    InsertRow(db, kOrders,
              {V(orderNo), V(c.custNo), DateFromDays(sale),
               shipped ? DateFromDays(saleDay + r.Between(1, 10)) : Nul(), V(r.Between(1, 12) * 7 + 2),
               shipTo ? Str(r.Pick(kFirstNames) + " " + r.Pick(kLastNames)) : Nul(),
               shipTo ? Str(std::to_string(r.Between(10, 990)) + " " + r.Pick(kStreets)) : Nul(),
               shipTo && r.Chance(30) ? Str("Unit " + std::to_string(r.Between(1, 40))) : Nul(),
               shipTo ? Str(sp.city) : Nul(), shipTo && sp.state ? Str(sp.state) : Nul(),
               shipTo && sp.zip ? Str(sp.zip) : Nul(), shipTo ? Str(sp.country) : Nul(),
               shipTo ? Str(Phone(r, sp.phone)) : Nul(), Str(r.Pick(vias)),
               r.Chance(60) ? Str("PO-" + std::to_string(40000 + o * 7)) : Nul(), Str(r.Pick(terms)),
               Str(r.Pick(methods)), Cur(itemsTotal), V(c.tax), Cur(freight), Cur(paid)});
    for (const auto& row : itemRows) InsertRow(db, kItems, row);
  }

  // Customer rows come after all orders so that lastInvoice is final.
  for (std::size_t i = 0; i < customers.size(); ++i) {
    const Customer& c = customers[i];
    // Addr2 is a suite for i % 6 == 2, FAX is null for i % 3 == 1 and drawn otherwise, and
    // LastInvoiceDate is null for a customer with no order or with i % 11 == 10, which covers
    // customer 54 on both counts.
    InsertRow(db, kCustomer,
              {V(c.custNo), Str(c.company), Str(c.addr1), i % 6 == 2 ? Str("Suite " + std::to_string(100 + i)) : Nul(),
               Str(c.city), c.state.empty() ? Nul() : Str(c.state), c.zip.empty() ? Nul() : Str(c.zip), Str(c.country),
               Str(c.phone), i % 3 == 1 ? Nul() : Str(Phone(r, "555")), V(c.tax), Str(c.contact),
               lastInvoice[i] == 0 || i % 11 == 10 ? Nul() : DateFromDays(lastInvoice[i])});
  }
}

// Length in centimetres; habitat finishes the sentence "lives in ..." in Notes.
struct Fish {
  const char* category;
  const char* common;
  const char* species;
  double cm;
  const char* habitat;
};

// The 28 here must match the loop bound in WriteBiolife.
const Fish kFish[28] = {
    {"Angelfish", "Queen Angelfish", "Holacanthus ciliaris", 45, "coral reefs of the western Atlantic, where it grazes on sponges"},
    {"Triggerfish", "Clown Triggerfish", "Balistoides conspicillum", 50, "outer reef slopes of the Indo-Pacific"},
    {"Snapper", "Red Snapper", "Lutjanus campechanus", 100, "rocky bottoms and wrecks in the Gulf of Mexico"},
    {"Wrasse", "Humphead Wrasse", "Cheilinus undulatus", 200, "steep reef walls; it is among the largest reef fish"},
    {"Grouper", "Goliath Grouper", "Epinephelus itajara", 250, "wrecks and mangrove edges; young fish stay in estuaries"},
    {"Butterflyfish", "Raccoon Butterflyfish", "Chaetodon lunula", 20, "reef flats, often in pairs that feed at night"},
    {"Parrotfish", "Stoplight Parrotfish", "Sparisoma viride", 64, "reefs, where its beak scrapes algae from dead coral"},
    {"Damselfish", "Sergeant Major", "Abudefduf saxatilis", 23, "shallow reefs; males guard purple egg patches"},
    {"Surgeonfish", "Blue Tang", "Acanthurus coeruleus", 39, "reefs of the Caribbean, grazing in large schools"},
    {"Pufferfish", "Guineafowl Puffer", "Arothron meleagris", 50, "lagoons and reefs; it swells with water when threatened"},
    {"Barracuda", "Great Barracuda", "Sphyraena barracuda", 165, "open water near reefs; a fast hunter with long teeth"},
    {"Moray", "Green Moray", "Gymnothorax funebris", 250, "crevices in reefs and rocks, leaving them at night to hunt"},
    {"Ray", "Spotted Eagle Ray", "Aetobatus narinari", 250, "sandy bays, where it digs for clams and snails"},
    {"Shark", "Nurse Shark", "Ginglymostoma cirratum", 300, "sandy bottoms and ledges; it rests in groups by day"},
    {"Jack", "Crevalle Jack", "Caranx hippos", 124, "coastal waters and river mouths in fast-moving schools"},
    {"Grunt", "French Grunt", "Haemulon flavolineatum", 30, "reefs, hovering in schools under ledges by day"},
    {"Squirrelfish", "Longspine Squirrelfish", "Holocentrus rufus", 35, "caves and crevices; its large eyes suit night feeding"},
    {"Goby", "Neon Goby", "Elacatinus oceanops", 5, "coral heads, where it runs cleaning stations for larger fish"},
    {"Clownfish", "Orange Clownfish", "Amphiprion percula", 11, "the tentacles of sea anemones, which protect it"},
    {"Scorpionfish", "Red Lionfish", "Pterois volitans", 38, "reefs and wrecks; its venomous spines deter predators"},
    {"Wrasse", "Hogfish", "Lachnolaimus maximus", 91, "sandy reef areas, rooting for crabs with its long snout"},
    {"Boxfish", "Yellow Boxfish", "Ostracion cubicus", 45, "reefs; young fish are bright yellow with black spots"},
    {"Tuna", "Yellowfin Tuna", "Thunnus albacares", 200, "the open ocean, migrating across whole basins"},
    {"Mackerel", "Atlantic Mackerel", "Scomber scombrus", 50, "cool coastal waters of the North Atlantic in vast shoals"},
    {"Cod", "Atlantic Cod", "Gadus morhua", 130, "cold water over the continental shelf"},
    {"Flounder", "Peacock Flounder", "Bothus lunatus", 45, "sand and seagrass, changing colour to match the bottom"},
    {"Seahorse", "Lined Seahorse", "Hippocampus erectus", 19, "seagrass beds, holding on with its tail; the male carries the eggs"},
    {"Tilefish", "Sand Tilefish", "Malacanthus plumieri", 70, "sand and rubble, where it builds a mound over its burrow"},
};

// No random draws: every biolife value follows from kFish and the row index.
void WriteBiolife(Database& db) {
  CreateTable(db, kBiolife);
  for (int i = 0; i < 28; ++i) {
    const Fish& f = kFish[i];
    // Inches to two places: 45 cm is 17.7165 in, times 100 is 1771.65, rounded to 1772, so 17.72.
    double inches = std::round(f.cm / 2.54 * 100) / 100;
    std::string notes = std::string("The ") + f.common + " (" + f.species + ") lives in " + f.habitat +
                        ". Adults reach about " + std::to_string(static_cast<int>(f.cm)) + " cm.";
    // Rows 0 and 18 get non-ASCII characters and a line break in the memo text.
    if (i == 0) notes += " French divers call it « poisson-ange royal ».";
    if (i == 18) notes += " Anemone and fish live together: a symbiosis.\nBoth benefit.";
    // Species No is 90020 + 10·i, so 90020 to 90290; row 24 gets a null Notes, and Graphic holds
    // the bytes DrawFish returns for the same index.
    InsertRow(db, kBiolife,
              {V(90000.0 + i * 10 + 20), Str(f.category), Str(f.common), Str(f.species), V(f.cm),
               V(inches), i == 24 ? Nul() : Str(notes), V::Bytes(DrawFish(i))});
  }
}

// Fixed rows with no random draws; each name appears only once.
void WriteCountries(Database& db) {
  CreateTable(db, kCountry);
  struct C {
    const char *name, *capital, *continent;
    double area, population;
  };
  const C rows[] = {
      {"Argentina", "Buenos Aires", "South America", 2780400, 46000000},
      {"Bolivia", "La Paz", "South America", 1098581, 12000000},
      {"Brazil", "Brasília", "South America", 8515767, 203000000},
      {"Canada", "Ottawa", "North America", 9984670, 40000000},
      {"Chile", "Santiago", "South America", 756102, 19600000},
      {"Colombia", "Bogotá", "South America", 1141748, 52000000},
      {"Costa Rica", "San José", "North America", 51100, 5200000},
      {"Cuba", "Havana", "North America", 109884, 11000000},
      {"Ecuador", "Quito", "South America", 283561, 17800000},
      {"El Salvador", "San Salvador", "North America", 21041, 6300000},
      {"Guatemala", "Guatemala City", "North America", 108889, 17600000},
      {"Guyana", "Georgetown", "South America", 214969, 800000},
      {"Jamaica", "Kingston", "North America", 10991, 2800000},
      {"Mexico", "Ciudad de México", "North America", 1964375, 129000000},
      {"Nicaragua", "Managua", "North America", 130373, 6900000},
      {"Panama", "Panama City", "North America", 75417, 4400000},
      {"Paraguay", "Asunción", "South America", 406752, 6900000},
      {"Peru", "Lima", "South America", 1285216, 34000000},
      {"Uruguay", "Montevideo", "South America", 176215, 3400000},
      {"Venezuela", "Caracas", "South America", 916445, 28000000},
  };
  for (const C& c : rows) InsertRow(db, kCountry, {Str(c.name), Str(c.capital), Str(c.continent), V(c.area), V(c.population)});
}

// Uses its own generator seeded with 77, so these rows do not shift when the order data draws more
// or fewer values. The loops give 2 years × 4 quarters × 4 regions × 5 products = 160 rows with
// IDs 1 to 160; each region index also picks its manager.
void WriteCrossTest(Database& db) {
  CreateTable(db, kCross);
  Random r(77);
  const char* regions[] = {"North", "South", "East", "West"};
  const char* managers[] = {"Alvarez", "Brooks", "Chen", "Dubois"};
  const char* products[] = {"Masks", "Fins", "Wet Suits", "Regulators", "Computers"};
  int id = 1;
  for (int y = 2024; y <= 2025; ++y)
    for (int q = 1; q <= 4; ++q)
      for (int g = 0; g < 4; ++g)
        for (int p = 0; p < 5; ++p) {
          int units = r.Between(5, 120);
          // Sales in cents is units times a unit price from 1500 to 45000 cents, at most 120 ×
          // 45000 = 5,400,000.
          long long cents = static_cast<long long>(units) * r.Between(1500, 45000);
          // Month lands in the row's quarter: quarter 3 gives 7, 8 or 9.
          InsertRow(db, kCross,
                    {V(id++), Str(regions[g]), Str(products[p]), Str(managers[g]), V(y), V(q),
                     V((q - 1) * 3 + r.Between(1, 3)), V(units), Cur(cents)});
        }
}

// Fixed rows with no random draws; cities, rivers and states each number or key their rows on
// their own.
void WriteNorthAmerica(Database& db) {
  CreateTable(db, kCities);
  CreateTable(db, kRivers);
  CreateTable(db, kStates);
  struct City {
    const char *name, *state, *country;
    double lat, lon;
    int population;
    bool capital;
  };
  const City cities[] = {
      {"New York", "NY", "United States", 40.71, -74.01, 8300000, false},
      {"Los Angeles", "CA", "United States", 34.05, -118.24, 3800000, false},
      {"Chicago", "IL", "United States", 41.88, -87.63, 2700000, false},
      {"Houston", "TX", "United States", 29.76, -95.37, 2300000, false},
      {"Phoenix", "AZ", "United States", 33.45, -112.07, 1600000, true},
      {"Philadelphia", "PA", "United States", 39.95, -75.17, 1550000, false},
      {"San Antonio", "TX", "United States", 29.42, -98.49, 1450000, false},
      {"San Diego", "CA", "United States", 32.72, -117.16, 1380000, false},
      {"Dallas", "TX", "United States", 32.78, -96.80, 1300000, false},
      {"Austin", "TX", "United States", 30.27, -97.74, 960000, true},
      {"Seattle", "WA", "United States", 47.61, -122.33, 740000, false},
      {"Denver", "CO", "United States", 39.74, -104.99, 715000, true},
      {"Boston", "MA", "United States", 42.36, -71.06, 650000, true},
      {"Nashville", "TN", "United States", 36.16, -86.78, 690000, true},
      {"Atlanta", "GA", "United States", 33.75, -84.39, 500000, true},
      {"Miami", "FL", "United States", 25.76, -80.19, 450000, false},
      {"Minneapolis", "MN", "United States", 44.98, -93.27, 425000, false},
      {"New Orleans", "LA", "United States", 29.95, -90.07, 380000, false},
      {"Sacramento", "CA", "United States", 38.58, -121.49, 525000, true},
      {"Salt Lake City", "UT", "United States", 40.76, -111.89, 200000, true},
      {"Anchorage", "AK", "United States", 61.22, -149.90, 290000, false},
      {"Honolulu", "HI", "United States", 21.31, -157.86, 345000, true},
      {"Washington", "DC", "United States", 38.91, -77.04, 690000, true},
      {"Toronto", "ON", "Canada", 43.65, -79.38, 2800000, true},
      {"Montréal", "QC", "Canada", 45.50, -73.57, 1760000, false},
      {"Vancouver", "BC", "Canada", 49.28, -123.12, 660000, false},
      {"Calgary", "AB", "Canada", 51.05, -114.07, 1300000, false},
      {"Edmonton", "AB", "Canada", 53.55, -113.49, 1000000, true},
      {"Ottawa", "ON", "Canada", 45.42, -75.70, 1000000, false},
      {"Winnipeg", "MB", "Canada", 49.90, -97.14, 750000, true},
      {"Québec", "QC", "Canada", 46.81, -71.21, 550000, true},
      {"Halifax", "NS", "Canada", 44.65, -63.58, 440000, true},
      {"Ciudad de México", "CMX", "Mexico", 19.43, -99.13, 9200000, true},
      {"Guadalajara", "JAL", "Mexico", 20.66, -103.35, 1400000, true},
      {"Monterrey", "NLE", "Mexico", 25.69, -100.32, 1100000, true},
      {"Puebla", "PUE", "Mexico", 19.04, -98.21, 1700000, true},
      {"Tijuana", "BCN", "Mexico", 32.51, -117.04, 1900000, false},
      {"Mérida", "YUC", "Mexico", 20.97, -89.62, 920000, true},
      {"Cancún", "ROO", "Mexico", 21.16, -86.85, 890000, false},
      {"León", "GUA", "Mexico", 21.12, -101.68, 1700000, false},
  };
  int id = 1;
  // IDs run 1 to 40 in list order; a zero population would be written as null.
  for (const City& c : cities)
    InsertRow(db, kCities, {V(id++), Str(c.name), Str(c.state), Str(c.country), V(c.lat), V(c.lon),
                            c.population ? V(c.population) : Nul(), V(c.capital)});

  struct River {
    const char *name, *outflow;
    double length;
    const char* path;
  };
  const River rivers[] = {
      {"Mississippi", "Gulf of Mexico", 3730, "-95.2 47.2, -93.3 44.9, -91.0 41.5, -90.2 38.6, -89.6 35.0, -91.2 32.3, -90.1 29.9, -89.3 29.1"},
      {"Missouri", "Mississippi", 3767, "-111.5 45.9, -108.5 47.6, -101.4 47.5, -100.3 44.4, -96.4 42.5, -94.6 39.1, -90.2 38.8"},
      {"Colorado", "Gulf of California", 2330, "-105.8 40.4, -108.6 39.1, -110.2 38.2, -111.6 36.9, -114.6 35.2, -114.7 32.7, -114.8 31.8"},
      {"Columbia", "Pacific Ocean", 2000, "-115.9 50.2, -117.6 49.0, -119.3 46.2, -121.2 45.6, -122.8 46.1, -124.0 46.2"},
      {"Rio Grande", "Gulf of Mexico", 3051, "-106.9 37.7, -106.6 35.1, -106.5 31.8, -104.4 29.6, -101.0 29.4, -99.5 27.5, -97.2 25.9"},
      {"St. Lawrence", "Gulf of St. Lawrence", 1197, "-76.4 44.2, -75.7 44.6, -73.6 45.5, -71.2 46.8, -69.0 48.5, -66.5 49.2"},
      {"Yukon", "Bering Sea", 3190, "-134.8 60.7, -139.4 64.1, -141.0 64.7, -145.0 66.6, -150.0 65.6, -158.0 62.5, -164.8 62.6"},
      {"Mackenzie", "Beaufort Sea", 1738, "-117.0 61.4, -121.3 61.9, -123.4 64.9, -127.0 66.3, -133.7 68.2, -135.0 69.0"},
      {"Ohio", "Mississippi", 1579, "-80.0 40.4, -81.5 39.4, -82.6 38.7, -84.5 39.1, -85.8 38.3, -87.6 37.8, -89.2 37.0"},
      {"Arkansas", "Mississippi", 2364, "-106.3 39.2, -104.6 38.3, -99.0 37.8, -96.0 36.2, -94.4 35.4, -92.3 34.7, -91.1 33.9"},
      {"Fraser", "Pacific Ocean", 1375, "-118.4 52.8, -122.8 53.9, -122.5 52.0, -121.4 50.2, -121.4 49.4, -123.2 49.1"},
      {"Río Usumacinta", "Gulf of Mexico", 1123, "-90.5 16.4, -91.4 17.2, -91.8 17.9, -92.5 18.4"},
  };
  // IDs restart at 1 for the rivers.
  id = 1;
  for (const River& rv : rivers)
    InsertRow(db, kRivers, {V(id++), Str(rv.name), V(rv.length), Str(rv.outflow), Str(std::string("LINESTRING(") + rv.path + ")")});

  struct State {
    const char *code, *name, *country, *capital;
    double area;
    int population;
    double lat, lon;
  };
  const State states[] = {
      {"AK", "Alaska", "United States", "Juneau", 1723337, 733000, 64.2, -152.5},
      {"AZ", "Arizona", "United States", "Phoenix", 295234, 7400000, 34.3, -111.7},
      {"CA", "California", "United States", "Sacramento", 423967, 39000000, 37.2, -119.4},
      {"CO", "Colorado", "United States", "Denver", 269601, 5900000, 39.0, -105.5},
      {"FL", "Florida", "United States", "Tallahassee", 170312, 22600000, 28.6, -82.4},
      {"GA", "Georgia", "United States", "Atlanta", 153910, 11000000, 32.7, -83.4},
      {"HI", "Hawaii", "United States", "Honolulu", 28313, 1440000, 20.8, -156.3},
      {"IL", "Illinois", "United States", "Springfield", 149995, 12500000, 40.0, -89.2},
      {"LA", "Louisiana", "United States", "Baton Rouge", 135659, 4600000, 31.0, -92.0},
      {"MA", "Massachusetts", "United States", "Boston", 27336, 7000000, 42.3, -71.8},
      {"MN", "Minnesota", "United States", "Saint Paul", 225163, 5700000, 46.3, -94.3},
      {"NY", "New York", "United States", "Albany", 141297, 19600000, 42.9, -75.5},
      {"PA", "Pennsylvania", "United States", "Harrisburg", 119280, 13000000, 40.9, -77.8},
      {"TN", "Tennessee", "United States", "Nashville", 109153, 7100000, 35.9, -86.4},
      {"TX", "Texas", "United States", "Austin", 695662, 30500000, 31.5, -99.3},
      {"UT", "Utah", "United States", "Salt Lake City", 219882, 3400000, 39.3, -111.7},
      {"WA", "Washington", "United States", "Olympia", 184661, 7800000, 47.4, -120.5},
      {"AB", "Alberta", "Canada", "Edmonton", 661848, 4700000, 55.0, -115.0},
      {"BC", "British Columbia", "Canada", "Victoria", 944735, 5500000, 53.7, -127.6},
      {"MB", "Manitoba", "Canada", "Winnipeg", 647797, 1450000, 55.0, -97.0},
      {"NS", "Nova Scotia", "Canada", "Halifax", 55284, 1050000, 45.0, -63.0},
      {"ON", "Ontario", "Canada", "Toronto", 1076395, 15600000, 50.0, -85.0},
      {"QC", "Québec", "Canada", "Québec", 1542056, 8900000, 52.9, -72.0},
      {"YT", "Yukon", "Canada", "Whitehorse", 482443, 0, 63.6, -135.8},
      {"BCN", "Baja California", "Mexico", "Mexicali", 71446, 3800000, 30.8, -115.3},
      {"CMX", "Ciudad de México", "Mexico", "Ciudad de México", 1485, 9200000, 19.4, -99.1},
      {"GUA", "Guanajuato", "Mexico", "Guanajuato", 30608, 6200000, 21.0, -101.3},
      {"JAL", "Jalisco", "Mexico", "Guadalajara", 78588, 8300000, 20.7, -103.7},
      {"NLE", "Nuevo León", "Mexico", "Monterrey", 64156, 5800000, 25.6, -99.9},
      {"PUE", "Puebla", "Mexico", "Puebla", 34306, 6600000, 19.0, -97.9},
      {"ROO", "Quintana Roo", "Mexico", "Chetumal", 44705, 1900000, 19.6, -88.0},
      {"YUC", "Yucatán", "Mexico", "Mérida", 39524, 2300000, 20.7, -89.1},
  };
  // A zero population, as for YT, is written as null.
  for (const State& s : states)
    InsertRow(db, kStates, {Str(s.code), Str(s.name), Str(s.country), Str(s.capital), V(s.area),
                            s.population ? V(s.population) : Nul(), V(s.lat), V(s.lon)});
}

}  // namespace

// All five writers run inside one transaction: any exception rolls it back and is rethrown, so
// rows from a failed run are not committed.
void WriteDemo(Database& db) {
  db.Execute("BEGIN");
  try {
    WriteCustomersOrdersItemsParts(db);
    WriteBiolife(db);
    WriteCountries(db);
    WriteCrossTest(db);
    WriteNorthAmerica(db);
    db.Execute("COMMIT");
  } catch (...) {
    try {
      // A failing ROLLBACK is swallowed so that the first exception, not the rollback's, reaches
      // the caller.
      db.Execute("ROLLBACK");
    } catch (...) {
    }
    throw;
  }
}

}  // namespace qpx::demodb
