// The "northwind" database: a food wholesaler's orders with shipping places on a map.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "DemoDb.h"
#include "Schema.h"

namespace qpx::demodb {

namespace {

using V = DataValue;
using K = FieldKind;

// Column entries read {name, kind, size, notNull}; ProductID and ProductName are NOT NULL and the
// name holds up to 40 characters.
const Table kProducts{"Products",
                      {{"ProductID", K::Integer, 0, true}, {"ProductName", K::String, 40, true},
                       {"Category", K::String, 15}, {"QuantityPerUnit", K::String, 20}, {"UnitPrice", K::Decimal}},
                      {"ProductID"}};
// OrderID is declared AutoInc, yet every row supplies its own id, 7001 to 7120.
const Table kOrders{"Orders",
                    {{"OrderID", K::AutoInc, 0, true}, {"CustomerID", K::String, 5}, {"EmployeeID", K::Integer},
                     {"OrderDate", K::DateTime}, {"RequiredDate", K::DateTime}, {"ShippedDate", K::DateTime},
                     {"ShipVia", K::Integer}, {"Freight", K::Decimal}, {"ShipName", K::String, 40},
                     {"ShipAddress", K::String, 60}, {"ShipCity", K::String, 15}, {"ShipRegion", K::String, 15},
                     {"ShipPostalCode", K::String, 10}, {"ShipCountry", K::String, 15}, {"Latitude", K::Float},
                     {"Longitude", K::Float}},
                    {"OrderID"}};
// The primary key is the pair (OrderID, ProductID), so one order may not list a product twice.
const Table kDetails{"Order Details",
                     {{"OrderID", K::Integer, 0, true}, {"ProductID", K::Integer, 0, true}, {"UnitPrice", K::Decimal},
                      {"Quantity", K::SmallInt}, {"Discount", K::Float}},
                     {"OrderID", "ProductID"}};

// A null region becomes a NULL ShipRegion; the other text fields are always set.
struct Shop {
  const char *id, *name, *address, *city, *region, *postal, *country;
  double lat, lon;
};

// Twenty shops, indices 0..19, the range the order loop draws from.
const Shop kShops[] = {
    {"MARFU", "Mercado Funchal", "Rua do Mercado 12", "Funchal", "Madeira", "9050-030", "Portugal", 32.65, -16.91},
    {"PSANT", "Porto Santo Provisões", "Avenida Vieira 5", "Vila Baleira", "Madeira", "9400-161", "Portugal", 33.06, -16.34},
    {"LISBO", "Lisboa Gourmet", "Rua Augusta 88", "Lisboa", nullptr, "1100-053", "Portugal", 38.71, -9.14},
    {"PORTO", "Casa do Porto", "Rua das Flores 20", "Porto", nullptr, "4050-262", "Portugal", 41.15, -8.61},
    {"MADRI", "Despensa Madrid", "Calle Mayor 41", "Madrid", nullptr, "28013", "Spain", 40.42, -3.70},
    {"SEVIL", "Ultramarinos Sevilla", "Calle Feria 9", "Sevilla", "Andalucía", "41003", "Spain", 37.39, -5.99},
    {"PARIS", "Épicerie du Marais", "12 rue des Rosiers", "Paris", nullptr, "75004", "France", 48.86, 2.36},
    {"LYONG", "Halles de Lyon", "102 cours Lafayette", "Lyon", nullptr, "69003", "France", 45.76, 4.85},
    {"BERLN", "Feinkost Berlin", "Torstraße 70", "Berlin", nullptr, "10119", "Germany", 52.53, 13.40},
    {"HAMBG", "Hafen Delikatessen", "Große Elbstraße 3", "Hamburg", nullptr, "22767", "Germany", 53.55, 9.94},
    {"MUNCH", "Viktualien Stand 7", "Viktualienmarkt 7", "München", "Bayern", "80331", "Germany", 48.14, 11.58},
    {"LONDN", "Borough Provisions", "8 Stoney Street", "London", nullptr, "SE1 9AA", "UK", 51.51, -0.09},
    {"OSLOK", "Oslo Kolonial", "Karl Johans gate 9", "Oslo", nullptr, "0154", "Norway", 59.91, 10.75},
    {"STOCK", "Saluhall Söder", "Götgatan 21", "Stockholm", nullptr, "116 46", "Sweden", 59.31, 18.07},
    {"ROMAA", "Alimentari Roma", "Via del Governo Vecchio 4", "Roma", "Lazio", "00186", "Italy", 41.90, 12.47},
    {"WIENN", "Naschmarkt Stand 12", "Naschmarkt 12", "Wien", nullptr, "1060", "Austria", 48.20, 16.36},
    {"MONTR", "Épicerie Jean-Talon", "7070 avenue Henri-Julien", "Montréal", "Québec", "H2S 3S3", "Canada", 45.54, -73.61},
    {"MEXCO", "Abarrotes Coyoacán", "Calle Allende 18", "Ciudad México", nullptr, "04000", "Mexico", 19.35, -99.16},
    {"SAOPA", "Empório Paulista", "Rua Augusta 1500", "São Paulo", "SP", "01304-001", "Brazil", -23.56, -46.66},
    {"BUEAI", "Almacén San Telmo", "Defensa 1000", "Buenos Aires", nullptr, "C1065", "Argentina", -34.62, -58.37},
};

}  // namespace

void WriteNorthwind(Database& db) {
  bool pg = std::strcmp(db.BackendName(), "postgresql") == 0;
  // Tables, rows and view are written in one transaction, so any failure leaves the database
  // without them.
  db.Execute("BEGIN");
  try {
    CreateTable(db, kProducts);
    CreateTable(db, kOrders);
    CreateTable(db, kDetails);
    const char* products[] = {"Mountain Honey", "Smoked Trout Fillets", "Rye Crackers", "Sour Cherry Jam",
                              "Aged Mountain Cheese", "Olive Oil Extra Virgin", "Sea Salt Flakes", "Dark Roast Coffee",
                              "Green Tea Sencha", "Wild Rice", "Pickled Herring", "Chestnut Purée",
                              "Dried Porcini", "Smoked Paprika", "Lemon Curd", "Oat Biscuits", "Maple Syrup",
                              "Anchovies in Oil", "Sun-Dried Tomatoes", "Spiced Apple Chutney", "Crème de Cassis",
                              "Almond Nougat", "Canned Sardines", "Buckwheat Flour", "Ginger Ale",
                              "Espresso Beans", "Cured Ham", "Goat Cheese Log", "Sweet Mustard", "Fig Preserves"};
    const char* categories[] = {"Condiments", "Seafood", "Grains", "Confections", "Dairy", "Beverages", "Meat"};
    // Fixed seed: all data comes from this one sequence of draws, so adding, removing or
    // reordering a draw changes every value after it.
    Random r(4711);
    std::vector<long long> price;  // ten-thousandths
    for (int i = 0; i < 30; ++i) {
      // Prices are drawn in hundredths, 250..9800, then scaled to ten-thousandths: 250 becomes
      // 25000, a price of 2.50.
      long long p = r.Between(250, 9800) * 100;
      price.push_back(p);
      // Product ids run 1..30 in list order; the price vector keeps each price so order lines can
      // copy it by pid - 1.
      InsertRow(db, kProducts,
                {V(i + 1), V(products[i]), V(categories[r.Between(0, 6)]),
                 V(std::to_string(r.Between(6, 24)) + " x " + std::to_string(r.Between(1, 5) * 100) + " g"),
                 V::CurrencyScaled(p)});
    }
    double day = EncodeDateTime(2025, 2, 3);
    const double discounts[] = {0, 0, 0, 0.05, 0.1, 0.15, 0.2, 0.25};
    for (int o = 0; o < 120; ++o) {
      // The first 20 orders go to the shops in turn, so each shop has at least one order; the
      // other 100 pick a shop at random.
      const Shop& s = kShops[o < 20 ? o : r.Between(0, 19)];
      // The date moves on by 0 to 2 days per order, so several orders can share a day.
      day += r.Between(0, 2);
      int orderId = 7001 + o;
      // RequiredDate is always 28 days after the order. When o % 9 == 4 (orders 4, 13, ..., 112,
      // thirteen in all) ShippedDate is NULL and no shipping-delay draw is made.
      InsertRow(db, kOrders,
                {V(orderId), V(s.id), V(r.Between(1, 9)), V::DateTime(day), V::DateTime(day + 28),
                 o % 9 == 4 ? V() : V::DateTime(day + r.Between(2, 12)), V(r.Between(1, 3)),
                 V::CurrencyScaled(r.Between(100, 60000) * 100), V(s.name),
                 V(s.address), V(s.city), s.region ? V(s.region) : V(), V(s.postal), V(s.country), V(s.lat), V(s.lon)});
      // Each order gets 1 to 5 lines.
      int lines = r.Between(1, 5);
      std::vector<int> used;
      for (int l = 0; l < lines; ++l) {
        int pid;
        // Redraws until the product is new to this order; at most 4 of 30 are taken, so the loop
        // ends.
        do pid = r.Between(1, 30);
        while (std::find(used.begin(), used.end(), pid) != used.end());
        used.push_back(pid);
        InsertRow(db, kDetails, {V(orderId), V(pid), V::CurrencyScaled(price[static_cast<std::size_t>(pid - 1)]),
                                 V(r.Between(1, 60)), V(discounts[r.Between(0, 7)])});
      }
    }
    // In PostgreSQL, numeric times double precision gives double precision, while round(x, 2)
    // exists only for numeric, so Discount is cast first. The result is cast to numeric(19,4) to
    // match UnitPrice. SQLite needs no casts.
    std::string price_expr = pg ? "round(d.\"UnitPrice\" * d.\"Quantity\" * (1 - d.\"Discount\"::numeric), 2)::numeric(19,4)"
                                : "round(d.\"UnitPrice\" * d.\"Quantity\" * (1 - d.\"Discount\"), 2)";
    db.Execute("CREATE VIEW \"Order Details Extended\" AS SELECT d.\"OrderID\", d.\"ProductID\", p.\"ProductName\", "
               "d.\"UnitPrice\", d.\"Quantity\", d.\"Discount\", " + price_expr + " AS \"ExtendedPrice\" "
               "FROM \"Order Details\" d JOIN \"Products\" p ON p.\"ProductID\" = d.\"ProductID\"");
    db.Execute("COMMIT");
  } catch (...) {
    // A failing ROLLBACK is swallowed, so the rethrow passes on the error that stopped the build.
    try {
      db.Execute("ROLLBACK");
    } catch (...) {
    }
    throw;
  }
}

}  // namespace qpx::demodb
