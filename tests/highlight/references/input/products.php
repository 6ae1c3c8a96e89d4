<?php
declare(strict_types=1);

namespace Shop\Views;

use Shop\Model\Product;

/*
 * Lists the products of one category, newest first.
 * Prices are stored in cents.
 */
function formatPrice(int $cents): string
{
    return sprintf('%d,%02d €', intdiv($cents, 100), $cents % 100);
}

$category = $_GET['category'] ?? "alle";
$products = Product::inCategory($category);
if (count($products) === 0) {
    header('Location: /produkte/');
    exit;
}
usort($products, fn($a, $b) => $b->created <=> $a->created); // newest first
?>
<!DOCTYPE html>
<html lang="de">
<head>
  <title>Produkte: <?= htmlspecialchars($category) ?></title>
</head>
<body>
<h1>Produkte <small>(<?php echo count($products); ?>)</small></h1>
<ul class="products">
<?php foreach ($products as $index => $product): ?>
  <li class="<?= $index % 2 ? 'odd' : 'even' ?>" data-id="<?= $product->id ?>">
    <a href="/produkt.php?id=<?= (int) $product->id ?>&amp;ref=list"><?= htmlspecialchars($product->name) ?></a>
    <span class="price"><?= formatPrice($product->priceCents) ?></span>
    <?php if ($product->stock < 3 && !empty($product->supplier)): ?>
      <em>Nur noch <?= $product->stock ?> Stück</em>
    <?php endif; ?>
  </li>
<?php endforeach; ?>
</ul>
<!-- the pager is rendered by the template below -->
<?php
/* The pager: ten products a page,
   the current page in bold. */
$pages = (int) ceil(count($products) / 10);
for ($page = 1; $page <= $pages; $page++) {
    # one link per page
    printf("<a href=\"?page=%d\">%d</a> ", $page, $page);
}
$debug = false;
if ($debug) { var_dump($products, NULL, TRUE); }
?>
</body>
</html>
